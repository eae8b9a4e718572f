/*
 * Wraps stat, lstat, readlink and readdir into EntryKind and DiskEntryInfo. Failure comes back as
 * false or an empty optional, with errno saying why. LookUp serves both public lookups, which
 * differ only in whether links are followed.
 */
#include "platform/disk_entry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <string_view>

namespace nerit {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::kFile;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::kFolder;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::kLink;
    }
    if (S_ISBLK(mode)) {
        return EntryKind::kBlockDevice;
    }
    if (S_ISCHR(mode)) {
        return EntryKind::kCharDevice;
    }
    // Any mode that is not regular, folder, link, block, character or FIFO is reported as a
    // socket.
    return S_ISFIFO(mode) ? EntryKind::kPipe : EntryKind::kSocket;
}

EntryKind KindOfPath(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link gives its target's kind and a dangling link gives kMissing.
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
        case EntryKind::kLink:
            return "a symbolic link";
        case EntryKind::kBlockDevice:
            return "a block device";
        case EntryKind::kCharDevice:
            return "a character device";
        case EntryKind::kPipe:
            return "a named pipe";
        case EntryKind::kSocket:
            return "a socket";
    }
    // Reached only for a value outside the named kinds.
    return "";
}

namespace {

DiskEntryInfo InfoOf(const struct stat& status) {
    DiskEntryInfo info;
    info.kind = KindOfMode(status.st_mode);
    // A negative size is clamped to 0, and the link count below is clamped to the uint32 maximum.
    info.size = status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size);
    info.modifiedUtcSeconds = status.st_mtim.tv_sec;
    info.accessedUtcSeconds = status.st_atim.tv_sec;
    info.changedUtcSeconds = status.st_ctim.tv_sec;
    info.device = status.st_dev;
    info.inode = status.st_ino;
    info.mode = status.st_mode;
    info.uid = status.st_uid;
    info.gid = status.st_gid;
    info.links = static_cast<std::uint32_t>(
        std::min<nlink_t>(status.st_nlink, std::numeric_limits<std::uint32_t>::max()));
    return info;
}

// False when the link cannot be read, or holds more than a path can (errno says why).
bool ReadLinkTarget(const std::string& path, std::string& target) {
    target.resize(PATH_MAX);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
        return false;
    }
    // readlink writes no terminating zero and cuts long targets short, so a result that fills the
    // whole buffer cannot be told from a cut one and is refused.
    if (static_cast<std::size_t>(length) == target.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.resize(static_cast<std::size_t>(length));
    return true;
}

std::optional<DiskEntryInfo> LookUp(const std::string& path, bool followLinks) {
    struct stat status {};
    if (path.empty()) {
        // Set by hand since no system call runs, so callers see the same errno that stat gives for
        // a missing path.
        errno = ENOENT;
        return std::nullopt;
    }
    if ((followLinks ? ::stat : ::lstat)(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    DiskEntryInfo info = InfoOf(status);
    // The kind can only be kLink when links are not followed, and then the target is read too; a
    // failure there fails the whole lookup.
    if (info.kind == EntryKind::kLink && !ReadLinkTarget(path, info.linkTarget)) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

std::optional<DiskEntryInfo> LookUpDiskEntry(const std::string& path) {
    return LookUp(path, true);
}

std::optional<DiskEntryInfo> LookUpDiskEntryNoFollow(const std::string& path) {
    return LookUp(path, false);
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return false;
    }
    // readdir returns null both at the end and on error, and only errno tells them apart, so it is
    // cleared first.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    // Saved before closedir, which may change errno, then restored for the caller. Names are
    // appended in readdir's order, without . and ..
    const int error = errno;
    ::closedir(folder);
    errno = error;
    return error == 0;
}

}  // namespace nerit
