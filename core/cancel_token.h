// The request to stop a job: made from any thread, or from a signal handler, and read by the
// job between its units of work, which then ends with kCancelled.
#pragma once

#include <atomic>

namespace nerit {

class CancelToken {
  public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // A lone lock-free atomic store: safe in a signal handler.
    void Cancel() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

  private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> requested_ = false;
};

}  // namespace nerit
