#include "writer/extract_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nerit {

namespace {

// O_EXCL refuses any existing entry, a dangling symbolic link included, so a file is only
// ever written when this call made it.
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;

constexpr mode_t kPermissionBits = 0777;

UniqueFd CreateFile(int folder, const std::string& name) {
    return UniqueFd(::openat(folder, name.c_str(), kNewFileFlags, kNewFileMode));
}

timespec TimeOf(std::int64_t seconds) {
    if (seconds == PosixAttributes::kNoTime) {
        return {0, UTIME_OMIT};
    }
    return {static_cast<time_t>(seconds), 0};
}

// Access first, then modify, as utimensat takes them.
bool TimesOf(const PosixAttributes& attributes, timespec (&times)[2]) {
    times[0] = TimeOf(attributes.accessTime);
    times[1] = TimeOf(attributes.modifyTime);
    return attributes.accessTime != PosixAttributes::kNoTime ||
           attributes.modifyTime != PosixAttributes::kNoTime;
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

TargetAction MakeLinkTarget(int folder, const std::string& name, const std::string& target,
                            bool overwrite) {
    if (::symlinkat(target.c_str(), folder, name.c_str()) == 0) {
        return TargetAction::kWrite;
    }
    if (errno != EEXIST) {
        return TargetAction::kFail;
    }
    const TargetAction action = ExistingEntryAction(folder, name, overwrite);
    if (action != TargetAction::kWrite) {
        return action;
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        return TargetAction::kFail;
    }
    return ::symlinkat(target.c_str(), folder, name.c_str()) == 0 ? TargetAction::kWrite
                                                                  : TargetAction::kFail;
}

void ApplyAttributes(int descriptor, const PosixAttributes& attributes) {
    if (!attributes.Any()) {
        return;
    }
    // Best effort, as for any archive extracted: the data is what matters.
    (void)::fchmod(descriptor, attributes.mode & kPermissionBits);
    if (timespec times[2]; TimesOf(attributes, times)) {
        (void)::futimens(descriptor, times);
    }
}

void ApplyLinkTimes(int folder, const std::string& name, const PosixAttributes& attributes) {
    if (timespec times[2]; attributes.Any() && TimesOf(attributes, times)) {
        (void)::utimensat(folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

UniqueFd OpenFolderTarget(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
        return {};
    }
    return UniqueFd(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace nerit
