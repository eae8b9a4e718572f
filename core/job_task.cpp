/*
 * Runs a worker on its own thread with a Job over a cancel token, passing its Outcome back through
 * a State that the task and the thread both hold by shared pointer. The thread stores the outcome
 * under the mutex, wakes the waiters, and then calls the ended callback. Destruction cancels
 * first, then joins a thread that finished within kAbandonAfter or detaches it.
 */
#include "core/job_task.h"

#include <condition_variable>
#include <mutex>

namespace nerit {

// Shared by the task and its thread, so that neither outlives what the other still uses.
struct JobTask::State {
    CancelToken cancel;
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Outcome> outcome;
};

JobTask::JobTask(Worker worker, ProgressSink progress, std::function<void()> ended)
    : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, worker = std::move(worker),
                           progress = std::move(progress), ended = std::move(ended)]() mutable {
        const Job job(state->cancel, std::move(progress));
        Outcome outcome = Guarded([&] { return worker(job); });
        {
            const std::lock_guard lock(state->mutex);
            state->outcome = std::move(outcome);
        }
        state->ended.notify_all();
        if (ended) {
            ended();
        }
    });
}

JobTask::~JobTask() {
    Cancel();
    if (WaitFor(kAbandonAfter)) {
        thread_.join();
    } else {
        // The detached thread keeps its own shared copy of the state, so its later writes land in
        // live memory.
        thread_.detach();
    }
}

void JobTask::Cancel() {
    state_->cancel.Cancel();
}

Outcome JobTask::Wait() {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->outcome.has_value(); });
    return *state_->outcome;
}

std::optional<Outcome> JobTask::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait_for(lock, timeout, [this] { return state_->outcome.has_value(); });
    return state_->outcome;
}

}  // namespace nerit
