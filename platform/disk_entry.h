// What the program asks of files and folders on the local disk before taking them into an
// image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nerit {

struct DiskEntryInfo {
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t modifiedUtcSeconds = 0;  // last write, seconds since 1970-01-01 UTC
    std::uint64_t device = 0;             // with inode, which file or folder it is
    std::uint64_t inode = 0;
};

// Follows symbolic links; none when the path does not exist or cannot be asked.
std::optional<DiskEntryInfo> LookUpDiskEntry(const std::string& path);

// The names in a folder, "." and ".." left out, in the order the file system lists them;
// false when the folder cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& names);

}  // namespace nerit
