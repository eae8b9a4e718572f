// The commands that replace or store the whole document: New, Open, Save, Save As, Reopen and
// opening an image from the explorer pane, with the close query that guards unsaved changes and
// the list of the last ten image files.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/outcome.h"
#include "ui/reopen_list.h"
#include "ui/user_prompts.h"

namespace nerit {
class NeritISOControl;
}

namespace nerit::ui {

class DocumentHost;

class DocumentCommands {
  public:
    explicit DocumentCommands(DocumentHost& host) : host_(host) {}

    // Asks whether to save unsaved changes and saves when told to: Yes (saved, or nothing to
    // save), No, or Cancel (the caller keeps the document; also when the save was cancelled).
    Answer QuerySave();
    void New();
    void Open();
    void Save();
    void SaveAs();
    void Reopen(const QString& fileName);
    // An image file chosen outside the Open dialog (the explorer pane, the command line).
    void OpenFile(const QString& fileName);

    ReopenList& Recent() { return recent_; }

  private:
    std::optional<QString> ChooseImageToSave();
    // Runs the save dialog; the save's result code.
    Outcome RunSaveDialog(const std::optional<QString>& target);
    // Runs the save dialog and opens the saved file, fileName, in a new document; none when
    // either fails (a failed save is shown, a cancelled one is not).
    std::unique_ptr<NeritISOControl> SaveAndReopen(const std::optional<QString>& target,
                                                   const QString& fileName);
    // A new document with the file open in it, or the open's failure. A drive (its device
    // node, or an emulated drive's disc file) opens read-only and untitled: its Save is a
    // Save As.
    std::unique_ptr<NeritISOControl> OpenDocument(const QString& fileName, Outcome& result);
    void AddToReopen(const QString& fileName);
    // The close query, then the file opened as the document; remember adds it to the list.
    void OpenAfterQuery(const QString& fileName, bool remember);

    DocumentHost& host_;
    ReopenList recent_;
};

}  // namespace nerit::ui
