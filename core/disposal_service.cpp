/*
 * Runs jobs on one worker thread, started by the first Dispose, in the order they were queued.
 * lock_ guards the queue and both flags. changed_ wakes the worker on new work or stopping, and
 * wakes Drain when a job finishes.
 */
#include "core/disposal_service.h"

namespace nerit {

DisposalService& DisposalService::Shared() {
    // Destroyed with the other statics at exit, which drains it first.
    static DisposalService service;
    return service;
}

DisposalService::~DisposalService() {
    {
        const std::lock_guard guard(lock_);
        // Set under the lock so the worker's wait sees it. The worker still runs every queued job
        // before it returns, so destruction waits for them.
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void DisposalService::Dispose(std::function<void()> job) {
    {
        const std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
        if (!worker_.joinable()) {
            worker_ = std::thread(&DisposalService::Work, this);
        }
    }
    changed_.notify_all();
}

void DisposalService::Drain() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return jobs_.empty() && !busy_; });
}

void DisposalService::Work() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) {
            return;  // stopping, and everything handed over has run
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while the job runs, so Dispose can queue more in the meantime;
        // busy_ keeps Drain waiting even though the queue is already empty.
        guard.unlock();
        job();
        // The job's captures are destroyed here, outside the lock and before busy_ clears, so once
        // Drain returns they are gone too.
        job = nullptr;
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace nerit
