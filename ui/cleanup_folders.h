// The workspace folders the window removes when it goes: those it handed to a file manager
// by a drag, and those another NeritISO window handed to it by a drop.
#pragma once

#include <QStringList>

namespace nerit::ui {

class CleanupFolders {
  public:
    CleanupFolders() = default;
    CleanupFolders(const CleanupFolders&) = delete;
    CleanupFolders& operator=(const CleanupFolders&) = delete;
    ~CleanupFolders();

    void Add(const QString& folder) { folders_ << folder; }
    const QStringList& Folders() const { return folders_; }

  private:
    QStringList folders_;
};

}  // namespace nerit::ui
