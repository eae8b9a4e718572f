#include "platform/disk_entry.h"

#include <sys/stat.h>

namespace nerit {

std::optional<DiskEntryInfo> LookUpDiskEntry(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    DiskEntryInfo info;
    info.isDirectory = S_ISDIR(status.st_mode);
    info.size = status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size);
    info.modifiedUtcSeconds = status.st_mtim.tv_sec;
    return info;
}

}  // namespace nerit
