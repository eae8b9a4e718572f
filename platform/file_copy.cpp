#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/plain_file.h"
#include "platform/splice_copy.h"
#include "platform/unique_fd.h"

namespace nerit {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20U;
// The kernel's own copy between files moves this much a round, through a pipe of the default
// size, in one write each.
constexpr std::uint64_t kKernelRoundBytes = std::uint64_t{64} << 10U;

// Where either offset is not page aligned, no file system can share the data's blocks, and
// each 64 KiB write of the kernel's own copy starts inside a page: the target's page cache
// fills with small pages, slower to fill and far slower to write back than the large ones
// that larger writes make. Such copies go through a larger pipe instead.
bool WorthSplicing(std::uint64_t fromOffset, std::uint64_t toOffset, std::uint64_t length) {
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return length > kKernelRoundBytes && (fromOffset % page != 0 || toOffset % page != 0);
}

// Copies through a buffer, for files copy_file_range cannot join; stops at the source's end
// or the first failed write.
std::uint64_t CopyByBuffer(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                           std::uint64_t length) {
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length)));
    std::uint64_t done = 0;
    while (done < length) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        const std::size_t got = ReadAt(from, fromOffset + done, buffer.data(), want);
        const std::size_t put = WriteAt(to, toOffset + done, buffer.data(), got);
        done += put;
        if (got < want || put < got) {
            break;
        }
    }
    return done;
}

}  // namespace

std::uint64_t KernelCopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                              std::uint64_t length) {
    std::uint64_t done = 0;
    if (WorthSplicing(fromOffset, toOffset, length)) {
        done = SpliceFileRange(from, fromOffset, to, toOffset, length);
        if (done == length || errno == 0) {
            return done;
        }
    }
    while (done < length) {
        auto in = static_cast<loff_t>(fromOffset + done);
        auto out = static_cast<loff_t>(toOffset + done);
        const ssize_t copied = ::copy_file_range(
            from, &in, to, &out,
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, 1U << 30U)), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            errno = copied == 0 ? 0 : errno;
            return done;
        }
        done += static_cast<std::uint64_t>(copied);
    }
    return done;
}

std::uint64_t CopyFileRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                            std::uint64_t length) {
    const std::uint64_t done = KernelCopyRange(from, fromOffset, to, toOffset, length);
    if (done == length || errno == 0) {
        return done;
    }
    // Other file systems, special files, old kernels: copy through memory.
    return done + CopyByBuffer(from, fromOffset + done, to, toOffset + done, length - done);
}

void StartWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length) {
    ::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
}

bool CopyWholeFile(const std::string& source, const std::string& target) {
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!from.Valid() || ::fstat(from.Get(), &status) != 0) {
        return false;
    }
    UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!to.Valid()) {
        return false;
    }
    const auto length = static_cast<std::uint64_t>(status.st_size);
    const bool copied = CopyFileRange(from.Get(), 0, to.Get(), 0, length) == length;
    // A delayed write error shows up when the target is closed.
    return to.Close() && copied;
}

}  // namespace nerit
