#include "platform/disk_entry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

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
    info.device = status.st_dev;
    info.inode = status.st_ino;
    return info;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(folder);
    return true;
}

}  // namespace nerit
