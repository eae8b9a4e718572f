#include "writer/convert_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/plain_file.h"

namespace nerit {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool IsSameFile(const std::string& path, int descriptor) {
    struct stat named {};
    struct stat open {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(descriptor, &open) == 0 &&
           SameFile(named, open);
}

bool ConvertOutput::Create(const std::string& path, int source) {
    // Opened without O_TRUNC: the file is only emptied after the comparison.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat created {};
    struct stat read {};
    if (!file.Valid() || ::fstat(file.Get(), &created) != 0 || ::fstat(source, &read) != 0 ||
        SameFile(created, read)) {
        return false;
    }
    // Only a file that holds something is emptied: ext4 flushes a file truncated to nothing
    // when it closes, which would make a new file's writer wait for its own write-back.
    if (S_ISREG(created.st_mode) && created.st_size > 0 && ::ftruncate(file.Get(), 0) != 0) {
        return false;
    }
    file_ = std::move(file);
    length_ = 0;
    return true;
}

ResultCode ConvertOutput::Append(std::span<const std::uint8_t> bytes) {
    errno = 0;
    const std::size_t written = WriteAt(file_.Get(), length_, bytes.data(), bytes.size());
    length_ += written;
    return written == bytes.size() ? ResultCode::kSuccess : FailedWriteResult(errno);
}

ResultCode ConvertOutput::Close() {
    errno = 0;
    return file_.Close() ? ResultCode::kSuccess : FailedWriteResult(errno);
}

Outcome ConvertOutput::Finish(const Outcome& work) {
    const ResultCode closed = Close();
    if (!work.Ok() || Succeeded(closed)) {
        return work;
    }
    return closed;
}

}  // namespace nerit
