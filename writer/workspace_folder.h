// Temporary workspace folders: uniquely named folders in the temporary folder that extraction
// for opening entries and for dragging them out writes into, and their removal.
#pragma once

#include <cstdint>
#include <string>

#include "core/result_code.h"

namespace nerit {

struct WorkspaceFolder {
    std::string path;  // empty when none could be made
    int attempt = 0;   // which of the attempts made it, from 1
};

// Names tried before giving up.
inline constexpr int kWorkspaceAttempts = 16;

// Makes a new folder "NeritISO_<16 hex digits>" (the current time) in the temporary folder,
// private to the user and never one that existed before; tries the next names up to 16 in all.
WorkspaceFolder MakeWorkspaceFolder();

// The same in parent, from a given time in 100-nanosecond units since 1601-01-01 UTC.
WorkspaceFolder MakeWorkspaceFolderAt(const std::string& parent, std::uint64_t fileTime);

// "NeritISO_" and the time as 16 upper-case hexadecimal digits.
std::string WorkspaceFolderName(std::uint64_t fileTime);

// The current time in 100-nanosecond units since 1601-01-01 UTC.
std::uint64_t FileTimeNow();

// Deletes the folder and everything in it; a symbolic link inside is removed, never followed.
// kSuccess when the folder itself was removed, kFailed otherwise (also for a path that is a
// symbolic link or not a folder, which is left alone).
ResultCode RemoveFolderTree(const std::string& folder);

}  // namespace nerit
