#include "platform/disk_entry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace nerit {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::kFile;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::kFolder;
    }
    if (S_ISBLK(mode)) {
        return EntryKind::kBlockDevice;
    }
    if (S_ISCHR(mode)) {
        return EntryKind::kCharDevice;
    }
    return S_ISFIFO(mode) ? EntryKind::kPipe : EntryKind::kSocket;
}

EntryKind KindOfPath(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return EntryKind::kMissing;
    }
    return KindOfMode(status.st_mode);
}

const char* EntryKindText(EntryKind kind) {
    switch (kind) {
        case EntryKind::kMissing:
            return "missing";
        case EntryKind::kFile:
            return "a file";
        case EntryKind::kFolder:
            return "a folder";
        case EntryKind::kBlockDevice:
            return "a block device";
        case EntryKind::kCharDevice:
            return "a character device";
        case EntryKind::kPipe:
            return "a named pipe";
        case EntryKind::kSocket:
            return "a socket";
    }
    return "";
}

std::optional<DiskEntryInfo> LookUpDiskEntry(const std::string& path) {
    struct stat status {};
    if (path.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    DiskEntryInfo info;
    info.kind = KindOfMode(status.st_mode);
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
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const int error = errno;
    ::closedir(folder);
    errno = error;
    return error == 0;
}

}  // namespace nerit
