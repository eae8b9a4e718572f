/*
 * Walks a folder recursively and records each entry under its path relative to that folder. Each
 * entry is classed by its own status, not by its link target, so a symbolic link is recorded by
 * the text it holds and a linked folder is never entered.
 */
#include "tests/writer/folder_snapshot.h"
#include "tests/support/file_contents.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace nerit::test {

namespace fs = std::filesystem;

FolderSnapshot SnapshotFolder(const std::string& folder) {
    FolderSnapshot snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // lexically: relative() would resolve a link to where it points
        const std::string path = entry.path().lexically_relative(folder).string();
        // status() would describe what a link points at; symlink_status describes the entry
        // itself.
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            snapshot[path] = "l:" + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            snapshot[path] = "d";
        } else if (fs::is_regular_file(status)) {
            snapshot[path] = "f:" + FileText(entry.path().string());
        } else {
            snapshot[path] = "?";
        }
    }
    return snapshot;
}

}  // namespace nerit::test
