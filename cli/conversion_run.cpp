#include "cli/conversion_run.h"

#include <atomic>
#include <cstdio>

#include "cli/cli_output.h"
#include "cli/stop_signals.h"

namespace nerit::cli {

namespace {

// Set by Ctrl-C and read by the worker before each unit of work. A flag of its own rather
// than the task's: it outlives the task, so a late signal finds nothing gone.
std::atomic<bool> interrupted = false;

void NoteInterrupt(int) {
    interrupted.store(true, std::memory_order_relaxed);
}

void PrintProgress(std::uint64_t range, std::uint64_t position) {
    std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(position),
                 static_cast<unsigned long long>(range));
}

}  // namespace

int RunConversion(const ConvertTask::Worker& worker, bool progress) {
    OnCtrlC(NoteInterrupt);
    const ConvertProgress sink = progress ? ConvertProgress(PrintProgress) : nullptr;
    ConvertTask task(
        [worker, sink](ConvertJob&) {
            ConvertJob job(interrupted, sink);
            return worker(job);
        },
        nullptr);
    const ConvertOutcome outcome = task.Wait();
    if (outcome.WasCancelled()) {
        return kInterruptedStatus;
    }
    return Succeeded(outcome.result) ? 0 : ReportFailure({outcome.result, outcome.cause});
}

}  // namespace nerit::cli
