// The explorer pane's file commands on the local disk: New Folder in the folder shown (its
// name then edited), Delete to the desktop's trash after the usual question, Cut, Copy and
// Paste through the clipboard as file managers use it, and Properties of the folder shown.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>
#include <vector>

#include "ui/file_paste_job.h"

class QAction;
class QMenu;

namespace nerit::ui {

class DocumentHost;
class ExplorerPane;

class ExplorerFileCommands : public QObject {
    Q_OBJECT

  public:
    // Puts its buttons on the pane's toolbar and its entries in the pane's popup menu.
    ExplorerFileCommands(ExplorerPane& pane, DocumentHost& host);

    void NewFolder();
    void DeleteSelection();
    void CutSelection();
    void CopySelection();
    // Into the folder shown. A name that is there already is asked about: Yes replaces it
    // (the old one goes to the trash), No leaves that item out, Cancel the whole paste. A copy
    // into the folder it came from is named "NAME (copy)" instead.
    void Paste();
    void ShowProperties();

  private:
    QAction* NewAction(const char* icon, const QString& text, void (ExplorerFileCommands::*slot)());
    void AddToListMenu(QMenu& menu);
    void PutOnClipboard(bool cut);
    // Where each path goes; none when the paste is called off.
    std::optional<std::vector<PasteItem>> PlanPaste(const QStringList& paths, bool cut);
    // Where one path goes; none for an item left out, and cancelled set for a paste called
    // off.
    std::optional<PasteItem> PlanItem(const QString& path, bool cut, bool& cancelled);

    ExplorerPane& pane_;
    DocumentHost& host_;
    QAction* newFolder_;
    QAction* paste_;
    QAction* properties_;
};

}  // namespace nerit::ui
