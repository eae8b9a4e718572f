#include "writer/extract_target.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace nerit {

namespace {

// O_EXCL refuses any existing entry, a dangling symbolic link included, so a file is only
// ever written when this call made it.
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;

UniqueFd CreateFile(int folder, const std::string& name) {
    return UniqueFd(::openat(folder, name.c_str(), kNewFileFlags, kNewFileMode));
}

}  // namespace

std::string NeutralName(std::string_view name) {
    if (name.empty() || name == ".") {
        return "_";
    }
    if (name == "..") {
        return "__";
    }
    std::string neutral(name);
    for (char& c : neutral) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return neutral;
}

TargetAction ExistingEntryAction(int folder, const std::string& name, bool overwrite) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? TargetAction::kWrite : TargetAction::kFail;
    }
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return TargetAction::kFail;
    }
    return overwrite ? TargetAction::kWrite : TargetAction::kSkip;
}

FileTarget OpenFileTarget(int folder, const std::string& name, bool overwrite) {
    // Most targets do not exist yet: one call makes them.
    if (UniqueFd file = CreateFile(folder, name); file.Valid()) {
        return {TargetAction::kWrite, std::move(file)};
    }
    if (errno != EEXIST) {
        return {};
    }
    const TargetAction action = ExistingEntryAction(folder, name, overwrite);
    if (action != TargetAction::kWrite) {
        return {action, {}};
    }
    // Unlinking rather than truncating keeps a hard link to a file elsewhere from being
    // written through, and leaves an open image file that is being replaced readable.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        return {};
    }
    UniqueFd file = CreateFile(folder, name);
    if (!file.Valid()) {
        return {};
    }
    return {TargetAction::kWrite, std::move(file)};
}

UniqueFd OpenFolderTarget(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
        return {};
    }
    return UniqueFd(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace nerit
