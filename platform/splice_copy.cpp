#include "platform/splice_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nerit {

namespace {

// Each fill is one write, which the page cache takes in pages of up to this size. Larger
// pages were faster to flush still, but with memory full of cache the kernel must compact
// memory to find them: copies of gigabytes then took half as long again.
constexpr int kPipeBytes = 256 << 10;

// Kept for the thread's life: sizing a pipe costs more than a piece of most copies.
class ThreadPipe {
  public:
    ThreadPipe() = default;
    ~ThreadPipe() { Close(); }
    ThreadPipe(const ThreadPipe&) = delete;
    ThreadPipe& operator=(const ThreadPipe&) = delete;

    // False when no pipe of that size can be had; the thread then does not ask again.
    bool Open() {
        if (ends_[0] >= 0) {
            return true;
        }
        if (refused_ || ::pipe2(ends_, O_CLOEXEC) != 0) {
            refused_ = true;
            return false;
        }
        capacity_ = ::fcntl(ends_[1], F_SETPIPE_SZ, kPipeBytes);
        refused_ = capacity_ < kPipeBytes;
        if (refused_) {
            Close();
        }
        return !refused_;
    }

    // A write that failed leaves data in the pipe: the next copy gets a fresh one.
    void Close() {
        for (int& end : ends_) {
            if (end >= 0) {
                ::close(end);
                end = -1;
            }
        }
    }

    int ReadEnd() const { return ends_[0]; }
    int WriteEnd() const { return ends_[1]; }
    std::size_t Capacity() const { return static_cast<std::size_t>(capacity_); }

  private:
    int ends_[2] = {-1, -1};
    int capacity_ = 0;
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
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, threadPipe.Capacity()));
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
