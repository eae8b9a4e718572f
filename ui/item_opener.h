// Opening an entry of the image list: a folder is shown in the views; a file is extracted into
// the window's workspace folder (one copy per entry, written again each time) and handed to the
// desktop, to its type's program or to a text editor.
#pragma once

#include <QObject>
#include <memory>

#include "ui/desktop_launcher.h"

class QTableView;

namespace nerit {
class NeritISONodeObject;
}

namespace nerit::ui {

class ISOBrowser;
class UserPrompts;

class ItemOpener : public QObject {
    Q_OBJECT

  public:
    // workspace is the window's, made at start-up: it is read when an entry is opened.
    ItemOpener(ISOBrowser& browser, QTableView& list, const QString& workspace,
               UserPrompts& prompts, QWidget* window);

    // Double-click, Enter and "View": the list's first selected entry.
    void OpenEntry();
    // "View with Notepad.exe": the list's first selected file in a text editor; not a folder.
    void ViewWithTextEditor();

    // Who is handed the copies; the desktop unless a test says otherwise.
    void UseLauncher(DesktopLauncher& launcher) { launcher_ = &launcher; }

  private:
    NeritISONodeObject* FirstSelected() const;
    // The entry's copy in the workspace folder, or empty when it could not be written.
    QString CopyToWorkspace(const NeritISONodeObject& file) const;

    ISOBrowser& browser_;
    QTableView& list_;
    const QString& workspace_;
    SystemLauncher desktop_;
    DesktopLauncher* launcher_;
};

}  // namespace nerit::ui
