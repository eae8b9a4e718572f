// Every picture the user guide shows, rendered from the window and what its commands open:
// the window, its menus and popup menus, the Extract, convertor and About dialogs, the
// progress dialogs, the dialogs of an image from CD, the burn dialog and a message box, each
// saved as a PNG
// file of its own.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>

namespace nerit::ui {
class TISOMakerForm;
}

namespace nerit::app {

class ScratchHome;

class GuidePictures {
  public:
    // The window has its image open and shows what the guide's first picture shows.
    GuidePictures(ui::TISOMakerForm& window, const ScratchHome& home, const QDir& out);

    // All pictures, in the order the guide shows them; false after naming on stderr the first
    // one that could not be made.
    bool RenderAll();

  private:
    bool Save(const QString& name, const QPixmap& picture) const;
    bool Menus();
    bool Popups();
    bool ExplorerPopup();
    bool ExtractDialog();
    bool ConvertorDialog();
    bool AboutBox();
    bool ProgressDialogs();
    bool CdromDialogs();
    bool BurnDialog();
    bool ClashMessage();

    ui::TISOMakerForm& window_;
    const ScratchHome& home_;
    QDir out_;
};

}  // namespace nerit::app
