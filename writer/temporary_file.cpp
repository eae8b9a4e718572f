/*
 * Creates a hidden, uniquely named file beside the target, which the caller writes and sizes
 * through its descriptor. Replace syncs the file and renames it over the target. Until Replace
 * succeeds, the destructor closes and deletes the file, so a save that fails or is abandoned
 * leaves the target as it was.
 */
#include "writer/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace nerit {

namespace {

constexpr int kNameAttempts = 100;

// A symbolic link as target means the file it names.
std::string ResolvedTarget(const std::string& target) {
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
        if (!error) {
            return resolved.string();
        }
    }
    return target;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target) : target_(ResolvedTarget(target)) {
    const std::filesystem::path targetPath(target_);
    const std::filesystem::path folder = targetPath.parent_path();
    std::random_device entropy;
    // O_EXCL never opens an existing file. A name clash (EEXIST) tries another random name, up to
    // kNameAttempts times, while any other error stops the loop at once.
    for (int attempt = 0; attempt < kNameAttempts && !descriptor_.Valid(); ++attempt) {
        const std::string name =
            "." + targetPath.filename().string() + "." + std::to_string(entropy()) + ".part";
        path_ = (folder / name).string();
        descriptor_ = UniqueFd(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!descriptor_.Valid() && errno != EEXIST) {
            break;
        }
    }
    // errno from the last failed open, reported by CreateError.
    createError_ = descriptor_.Valid() ? 0 : errno;
}

TemporaryFile::~TemporaryFile() {
    // After a successful rename, path_ names the target, which must not be unlinked.
    if (descriptor_.Valid() && !replaced_) {
        descriptor_.Close();
        ::unlink(path_.c_str());
    }
}

Outcome TemporaryFile::SetLength(std::uint64_t length) {
    if (::ftruncate(descriptor_.Get(), static_cast<off_t>(length)) != 0) {
        return {FailedWriteResult(errno), PathCause("Can't write", target_, errno)};
    }
    return ResultCode::kSuccess;
}

Outcome TemporaryFile::Replace() {
    struct stat existing {};
    // Only the permission bits of an existing regular file are copied; without one, the file keeps
    // the mode open gave it.
    if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(descriptor_.Get(), existing.st_mode & 07777);
    }
    // The data must reach the disk before the rename makes it the target; otherwise a crash could
    // leave a target with missing contents.
    if (::fsync(descriptor_.Get()) != 0) {
        return {FailedWriteResult(errno), PathCause("Can't write", target_, errno)};
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        return {ResultCode::kCannotWriteImage, PathCause("Can't replace", target_, errno)};
    }
    replaced_ = true;
    // The rename itself must reach the disk too.
    const std::filesystem::path folder = std::filesystem::path(target_).parent_path();
    // An empty parent path means the current directory. A failure to open or sync it is not
    // reported, because the target has already been replaced by then.
    const UniqueFd directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Valid()) {
        ::fsync(directory.Get());
    }
    return ResultCode::kSuccess;
}

}  // namespace nerit
