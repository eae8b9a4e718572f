// The renderer's home: a scratch folder with a few plain files and folders, so the explorer
// pane and the folder choosers picture it rather than the machine's own folders.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace nerit::app {

class ScratchHome {
  public:
    // Made under the system's temporary folder and removed with this object.
    ScratchHome();

    bool Valid() const { return root_.isValid(); }
    // The folder that stands in for the home folder.
    QString Home() const;
    // The folder that holds it, where the explorer's folder tree starts.
    QString Root() const { return root_.path(); }
    // How many entries the home folder holds.
    static int EntryCount();

  private:
    QTemporaryDir root_;
};

}  // namespace nerit::app
