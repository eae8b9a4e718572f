/*
 * Deletes every recorded folder tree, in the order added, when destroyed.
 */
#include "ui/cleanup_folders.h"

#include "writer/workspace_folder.h"

namespace nerit::ui {

CleanupFolders::~CleanupFolders() {
    for (const QString& folder : folders_) {
        RemoveFolderTree(folder.toStdString());
    }
}

}  // namespace nerit::ui
