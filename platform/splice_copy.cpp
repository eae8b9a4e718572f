#include "platform/splice_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/unique_fd.h"

namespace nerit {

namespace {

// Each fill is one write, which the page cache takes in pages of up to this size. Larger
// pages were faster to flush still, but with memory full of cache the kernel must compact
// memory to find them: copies of gigabytes then took half as long again.
constexpr int kPipeBytes = 256 << 10;

// Kept for the thread's life: sizing a pipe costs more than a piece of most copies.
class ThreadPipe {
  public:
    // False when no pipe of that size can be had; the thread then does not ask again.
    bool Open() {
        if (readEnd_.Valid()) {
            return true;
        }
        int ends[2] = {-1, -1};
        if (refused_ || ::pipe2(ends, O_CLOEXEC) != 0) {
            refused_ = true;
            return false;
        }
        readEnd_ = UniqueFd(ends[0]);
        writeEnd_ = UniqueFd(ends[1]);
        refused_ = ::fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes) < kPipeBytes;
        if (refused_) {
            Close();
        }
        return !refused_;
    }

    // A write that failed leaves data in the pipe: the next copy gets a fresh one.
    void Close() {
        readEnd_.Close();
        writeEnd_.Close();
    }

    int ReadEnd() const { return readEnd_.Get(); }
    int WriteEnd() const { return writeEnd_.Get(); }

  private:
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    bool refused_ = false;
};

thread_local ThreadPipe threadPipe;

// Writes all that is in the pipe; false with errno set when a write fails part-way.
bool Drain(std::size_t filled, int to, std::uint64_t toOffset, std::uint64_t& done) {
    for (std::size_t drained = 0; drained < filled;) {
        auto out = static_cast<loff_t>(toOffset + done);
        const ssize_t put = ::splice(threadPipe.ReadEnd(), nullptr, to, &out, filled - drained, 0);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            errno = put == 0 ? EIO : errno;
            return false;
        }
        drained += static_cast<std::size_t>(put);
        done += static_cast<std::uint64_t>(put);
    }
    return true;
}

}  // namespace

std::uint64_t SpliceFileRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                              std::uint64_t length) {
    if (!threadPipe.Open()) {
        errno = EAGAIN;
        return 0;
    }
    std::uint64_t done = 0;
    while (done < length) {
        auto in = static_cast<loff_t>(fromOffset + done);
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kPipeBytes));
        // The pipe is empty here; were it ever not, a full pipe would stop the copy instead of
        // holding it forever.
        const ssize_t filled =
            ::splice(from, &in, threadPipe.WriteEnd(), nullptr, want, SPLICE_F_NONBLOCK);
        if (filled < 0 && errno == EINTR) {
            continue;
        }
        if (filled <= 0) {
            errno = filled == 0 ? 0 : errno;
            return done;
        }
        if (!Drain(static_cast<std::size_t>(filled), to, toOffset, done)) {
            const int error = errno;
            threadPipe.Close();
            errno = error;
            return done;
        }
    }
    return done;
}

}  // namespace nerit
