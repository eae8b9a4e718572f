/*
 * Copies a file, folder or symbolic link by first asking lstat what the source is and acting on
 * its type, so links are made again from their text and never followed. Folders are listed,
 * created private, filled by calling CopyTree for each name, and only then given the source's mode
 * and time; files go through CopyWholeFile and then report their size to the watch. The first
 * failure, or a false watch, returns a TreeCopyStop up through the recursion. TreeBytes walks the
 * tree the same way to total what a copy will report.
 */
#include "platform/tree_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/disk_entry.h"
#include "platform/file_copy.h"

namespace nerit {

namespace {

std::optional<TreeCopyStop> Stop(const std::string& path) {
    return TreeCopyStop{path, errno};
}

// The source's permission bits and modification time, as file managers keep them.
std::optional<TreeCopyStop> KeepModeAndTime(const std::string& target, const struct stat& source) {
    // UTIME_OMIT leaves the access time as it is; the 07777 mask keeps the permission, setuid,
    // setgid and sticky bits.
    const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    if (::chmod(target.c_str(), source.st_mode & 07777U) != 0 ||
        ::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
        return Stop(target);
    }
    return std::nullopt;
}

std::optional<TreeCopyStop> CopyLink(const std::string& source, const std::string& target) {
    std::vector<char> text(PATH_MAX + 1);
    // readlink does not end the text with a null, hence the one byte held back here and set below;
    // a link is not given its source's mode or time.
    const ssize_t length = ::readlink(source.c_str(), text.data(), text.size() - 1);
    if (length < 0) {
        return Stop(source);
    }
    text[static_cast<std::size_t>(length)] = '\0';
    if (::symlink(text.data(), target.c_str()) != 0) {
        return Stop(target);
    }
    return std::nullopt;
}

std::optional<TreeCopyStop> CopyFolder(const std::string& source, const std::string& target,
                                       const struct stat& status, const TreeCopyWatch& watch) {
    std::vector<std::string> names;
    if (!ListFolder(source, names)) {
        return Stop(source);
    }
    // Private until its content is in, like a file being written.
    if (::mkdir(target.c_str(), 0700) != 0) {
        return Stop(target);
    }
    for (const std::string& name : names) {
        if (auto stop = CopyTree(source + '/' + name, target + '/' + name, watch)) {
            return stop;
        }
    }
    // Mode and time come last: each entry created inside changes the folder's modification time,
    // and a folder without write permission could not take its content.
    return KeepModeAndTime(target, status);
}

std::optional<TreeCopyStop> CopyFile(const std::string& source, const std::string& target,
                                     const struct stat& status, const TreeCopyWatch& watch) {
    if (!CopyWholeFile(source, target)) {
        const int error = errno;
        // The one that cannot be read is the one to name; otherwise the writing failed.
        return TreeCopyStop{::access(source.c_str(), R_OK) != 0 ? source : target, error};
    }
    if (auto stop = KeepModeAndTime(target, status)) {
        return stop;
    }
    if (!watch(static_cast<std::uint64_t>(status.st_size))) {
        // The file is already copied and stays; error 0 marks the stop as the caller's.
        return TreeCopyStop{source, 0};
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t TreeBytes(const std::string& path, const std::stop_token& stop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return 0;
    }
    if (!S_ISDIR(status.st_mode)) {
        return S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
    }
    std::vector<std::string> names;
    ListFolder(path, names);
    std::uint64_t total = 0;
    for (const std::string& name : names) {
        if (stop.stop_requested()) {
            break;
        }
        total += TreeBytes(path + '/' + name, stop);
    }
    return total;
}

std::optional<TreeCopyStop> CopyTree(const std::string& source, const std::string& target,
                                     const TreeCopyWatch& watch) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) {
        return Stop(source);
    }
    if (S_ISLNK(status.st_mode)) {
        return CopyLink(source, target);
    }
    if (S_ISDIR(status.st_mode)) {
        return CopyFolder(source, target, status, watch);
    }
    if (!S_ISREG(status.st_mode)) {
        return TreeCopyStop{source, EINVAL};
    }
    return CopyFile(source, target, status, watch);
}

}  // namespace nerit
