// RemoveFolderTree (declared with the workspace folders it is made for).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "writer/workspace_folder.h"

namespace nerit {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Grants the owner read, write and search on a folder so its entries can be listed and
// removed; the folder is about to go, so its mode does not matter any more.
void MakeOwnerWritable(int folder) {
    struct stat status {};
    if (::fstat(folder, &status) == 0 && (status.st_mode & S_IRWXU) != S_IRWXU) {
        ::fchmod(folder, (status.st_mode & 07777U) | S_IRWXU);
    }
}

// Opens a folder that is not a symbolic link; one its owner may not read is made readable
// first (fchmodat with AT_SYMLINK_NOFOLLOW refuses links).
UniqueFd OpenFolder(int parent, const char* name) {
    UniqueFd folder(::openat(parent, name, kFolderFlags));
    if (!folder.Valid() && errno == EACCES) {
        struct stat status {};
        if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode) &&
            ::fchmodat(parent, name, (status.st_mode & 07777U) | S_IRWXU, AT_SYMLINK_NOFOLLOW) ==
                0) {
            folder = UniqueFd(::openat(parent, name, kFolderFlags));
        }
    }
    if (folder.Valid()) {
        MakeOwnerWritable(folder.Get());
    }
    return folder;
}

// All the names first, then the removals: a folder is not changed while it is being read.
std::vector<std::string> EntryNames(int folder) {
    std::vector<std::string> names;
    UniqueFd listing(::dup(folder));
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(
        listing.Valid() ? ::fdopendir(listing.Get()) : nullptr, ::closedir);
    if (!directory) {
        return names;
    }
    listing.Release();  // the listing closes it now
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

void RemoveEntries(int folder);

// Failures on single entries are not reported: the folder's own removal then fails.
void RemoveEntry(int folder, const std::string& name) {
    // Files, links and anything else go with unlinkat, which never follows a link; only a
    // folder refuses it.
    if (::unlinkat(folder, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) {
        return;
    }
    if (UniqueFd inner = OpenFolder(folder, name.c_str()); inner.Valid()) {
        RemoveEntries(inner.Get());
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

void RemoveEntries(int folder) {
    for (const std::string& name : EntryNames(folder)) {
        RemoveEntry(folder, name);
    }
}

// Paths whose removal cannot succeed or must not be tried: the file-system root, and a last
// component "." or ".." (which would empty a folder other than the one named).
bool Refused(std::string_view path) {
    if (path.empty() || path == "/") {
        return true;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == "." || last == "..";
}

}  // namespace

ResultCode RemoveFolderTree(const std::string& folder) {
    std::string path = folder;
    // A trailing '/' would make the last component's link be followed.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (Refused(path)) {
        return ResultCode::kFailed;
    }
    UniqueFd top = OpenFolder(AT_FDCWD, path.c_str());
    if (!top.Valid()) {
        return ResultCode::kFailed;
    }
    RemoveEntries(top.Get());
    top.Close();
    return ::rmdir(path.c_str()) == 0 ? ResultCode::kSuccess : ResultCode::kFailed;
}

}  // namespace nerit
