// A conversion on a thread of its own, as a progress dialog or the command line runs it: the
// progress sink is called on that thread, Cancel is seen between units of work, and the
// outcome is there once the thread ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "writer/convert_job.h"

namespace nerit {

class ConvertTask {
  public:
    // One of the conversion workers, its paths bound; it must not throw.
    using Worker = std::function<ConvertOutcome(ConvertJob& job)>;

    // How long destruction waits for a running conversion before it gives up on it.
    static constexpr std::chrono::milliseconds kAbandonAfter{120000};

    // Starts the worker at once. The sink goes to the thread: it must stay callable for as
    // long as the thread runs, even past the task's destruction.
    ConvertTask(Worker worker, ConvertProgress progress);
    // Cancels and waits up to kAbandonAfter; a worker still running then (a read hanging on
    // a device) is left to end on its own with the state it shares.
    ~ConvertTask();
    ConvertTask(const ConvertTask&) = delete;
    ConvertTask& operator=(const ConvertTask&) = delete;

    // A lone atomic store, so a signal handler may call it too.
    void Cancel();
    ConvertOutcome Wait();
    // The outcome when the conversion ends within timeout.
    std::optional<ConvertOutcome> WaitFor(std::chrono::milliseconds timeout);

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace nerit
