// What the program asks of a file or folder on the local disk before taking it into an image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nerit {

struct DiskEntryInfo {
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t modifiedUtcSeconds = 0;  // last write, seconds since 1970-01-01 UTC
};

// Follows symbolic links; none when the path does not exist or cannot be asked.
std::optional<DiskEntryInfo> LookUpDiskEntry(const std::string& path);

}  // namespace nerit
