/*
 * Runs the worker on a thread that holds its own reference to the shared state, so the state
 * outlives the task when the thread is detached. The thread stores the outcome under the mutex and
 * then wakes every waiter, and Wait and WaitFor read it under that same mutex. The destructor
 * cancels before it waits.
 */
#include "writer/convert_task.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace nerit {

// Shared by the task and its thread, so that neither outlives what the other still uses.
struct ConvertTask::State {
    std::atomic<bool> cancel = false;
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<ConvertOutcome> outcome;
};

static_assert(std::atomic<bool>::is_always_lock_free);  // Cancel from a signal handler

ConvertTask::ConvertTask(Worker worker, ConvertProgress progress)
    : state_(std::make_shared<State>()) {
    thread_ = std::thread(
        [state = state_, worker = std::move(worker), progress = std::move(progress)]() mutable {
            ConvertJob job(state->cancel, std::move(progress));
            const ConvertOutcome outcome = worker(job);
            {
                const std::lock_guard lock(state->mutex);
                state->outcome = outcome;
            }
            state->ended.notify_all();
        });
}

ConvertTask::~ConvertTask() {
    Cancel();
    // A thread that has ended within the wait is joined. One still running is detached and keeps
    // its copy of the state.
    if (WaitFor(kAbandonAfter)) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void ConvertTask::Cancel() {
    state_->cancel.store(true, std::memory_order_relaxed);
}

ConvertOutcome ConvertTask::Wait() {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->outcome.has_value(); });
    return *state_->outcome;
}

std::optional<ConvertOutcome> ConvertTask::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait_for(lock, timeout, [this] { return state_->outcome.has_value(); });
    // Empty when the timeout passed before the thread stored its outcome.
    return state_->outcome;
}

}  // namespace nerit
