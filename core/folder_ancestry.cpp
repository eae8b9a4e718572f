/*
 * Pushes a folder's device and inode pair unless the pair is already present or 255 are held.
 */
#include "core/folder_ancestry.h"

#include <algorithm>

namespace nerit {

bool FolderAncestry::Enter(std::uint64_t device, std::uint64_t inode) {
    const std::pair folder{device, inode};
    if (folders_.size() >= kMaxDepth ||
        std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) {
        return false;
    }
    // Only a true Enter pushes, so only a true Enter may be matched by Leave.
    folders_.push_back(folder);
    return true;
}

}  // namespace nerit
