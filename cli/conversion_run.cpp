#include "cli/conversion_run.h"

#include <signal.h>

#include <atomic>
#include <cstdio>

#include "cli/cli_output.h"

namespace nerit::cli {

namespace {

// How often the waiting thread looks at Ctrl-C. The handler only sets this flag: the task
// may already be gone when a late signal arrives, so the handler never reaches for it.
constexpr std::chrono::milliseconds kInterruptPoll{50};

std::atomic<bool> interrupted = false;

void NoteInterrupt(int) {
    interrupted.store(true);
}

void CatchCtrlC() {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void PrintProgress(std::uint64_t range, std::uint64_t position) {
    std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(position),
                 static_cast<unsigned long long>(range));
}

ConvertOutcome WaitCancellingOnCtrlC(ConvertTask& task) {
    for (;;) {
        if (const auto outcome = task.WaitFor(kInterruptPoll)) {
            return *outcome;
        }
        if (interrupted.load()) {
            task.Cancel();
        }
    }
}

}  // namespace

int RunConversion(const ConvertTask::Worker& worker, bool progress) {
    CatchCtrlC();
    ConvertTask task(worker, progress ? ConvertProgress(PrintProgress) : nullptr);
    const ConvertOutcome outcome = WaitCancellingOnCtrlC(task);
    if (outcome.WasCancelled()) {
        return kInterruptedStatus;
    }
    return Succeeded(outcome.result) ? 0 : ReportFailure(outcome.result);
}

}  // namespace nerit::cli
