// Temporary workspace folders: uniquely named folders in the temporary folder that extraction
// for opening entries and for dragging them out writes into, and their removal.
#pragma once

#include <string>

#include "core/result_code.h"

namespace nerit {

struct WorkspaceFolder {
    std::string path;  // empty when none could be made
    int attempt = 0;   // which of the attempts made it, from 1
};

// Makes a new folder "NeritISO_<16 hex digits>" (the current time) in the temporary folder,
// private to the user and never one that existed before; tries the next names up to 16 in all.
WorkspaceFolder MakeWorkspaceFolder();

// Deletes the folder and everything in it; a symbolic link inside is removed, never followed.
// kSuccess when the folder itself was removed, kFailed otherwise.
ResultCode RemoveFolderTree(const std::string& folder);

}  // namespace nerit
