/*
 * Runs fdatasync on a worker thread after each Request, merging requests that arrive during a
 * flush into one more flush. Finish lets any pending flush run before the thread exits.
 */
#include "platform/background_sync.h"

#include <unistd.h>

#include <cerrno>

namespace nerit {

BackgroundSync::BackgroundSync(int descriptor)
    : descriptor_(descriptor), thread_([this] { Run(); }) {}

BackgroundSync::~BackgroundSync() {
    Finish();
}

void BackgroundSync::Request() {
    {
        const std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
}

int BackgroundSync::Finish() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    return error_;
}

void BackgroundSync::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return requested_ || finishing_; });
        if (!requested_) {
            return;
        }
        requested_ = false;
        lock.unlock();
        const int error = ::fdatasync(descriptor_) == 0 ? 0 : errno;
        lock.lock();
        if (error_ == 0) {
            error_ = error;
        }
    }
}

}  // namespace nerit
