// What the program asks of files and folders on the local disk before taking them into an
// image.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nerit {

// What a path names. Only files, folders and symbolic links can go into an image; reading a
// named pipe or a character device can wait forever or never end.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kBlockDevice, kCharDevice, kPipe, kSocket };

EntryKind KindOfMode(mode_t mode);
// Following symbolic links; kMissing when the path cannot be asked.
EntryKind KindOfPath(const std::string& path);
// Pipes, sockets and character devices: what no image or data file can be.
inline bool IsSpecialFile(EntryKind kind) {
    return kind == EntryKind::kPipe || kind == EntryKind::kSocket || kind == EntryKind::kCharDevice;
}
// "a named pipe", "a folder", ...
const char* EntryKindText(EntryKind kind);

struct DiskEntryInfo {
    EntryKind kind = EntryKind::kMissing;
    std::uint64_t size = 0;  // a link's: the length of its target's text
    // Seconds since 1970-01-01 UTC: the last write, read, and change of the entry itself.
    std::int64_t modifiedUtcSeconds = 0;
    std::int64_t accessedUtcSeconds = 0;
    std::int64_t changedUtcSeconds = 0;
    std::uint64_t device = 0;  // with inode, which file or folder it is
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;  // type and permission bits
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t links = 0;
    // A symbolic link's target, as the link holds it; empty for anything else.
    std::string linkTarget;

    bool IsDirectory() const { return kind == EntryKind::kFolder; }
};

// Follows symbolic links; none when the path does not exist or cannot be asked (errno says
// why).
std::optional<DiskEntryInfo> LookUpDiskEntry(const std::string& path);
// The entry the path names itself: a symbolic link is told as a link, with its target, and
// never followed.
std::optional<DiskEntryInfo> LookUpDiskEntryNoFollow(const std::string& path);

// The names in a folder, "." and ".." left out, in the order the file system lists them;
// false when the folder cannot be read (errno says why).
bool ListFolder(const std::string& path, std::vector<std::string>& names);

}  // namespace nerit
