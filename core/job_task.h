// A job on a thread of its own, as a dialog or the command line runs it: the progress sink is
// called on that thread, Cancel is seen between units of work, and the outcome is there once
// the thread ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/job.h"

namespace nerit {

class JobTask {
  public:
    // One of the workers, its arguments bound.
    using Worker = std::function<Outcome(const Job& job)>;

    // How long destruction waits for a running job before it gives up on it.
    static constexpr std::chrono::milliseconds kAbandonAfter{120000};

    // Starts the worker at once; an exception it lets out ends it with kFailed and its cause.
    // ended, when given, is called on the thread once the outcome is in (a dialog learns so of
    // the end). The sink and ended go to the thread: they must stay callable for as long as it
    // runs, even past the task's destruction.
    JobTask(Worker worker, ProgressSink progress, std::function<void()> ended = {});
    // Cancels and waits up to kAbandonAfter; a worker still running then (a read hanging on
    // a device) is left to end on its own with the state it shares.
    ~JobTask();
    JobTask(const JobTask&) = delete;
    JobTask& operator=(const JobTask&) = delete;

    void Cancel();
    Outcome Wait();
    // The outcome when the job ends within timeout.
    std::optional<Outcome> WaitFor(std::chrono::milliseconds timeout);

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace nerit
