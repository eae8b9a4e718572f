#include "cli/conversion_run.h"

#include <cstdio>

#include "cli/cli_output.h"
#include "cli/stop_signals.h"

namespace nerit::cli {

namespace {

void PrintProgress(const JobProgress& progress) {
    std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(progress.done),
                 static_cast<unsigned long long>(progress.total));
}

}  // namespace

int RunConversion(const JobTask::Worker& worker, bool progress) {
    CancelOnCtrlC();
    const ProgressSink sink = progress ? ProgressSink(PrintProgress) : nullptr;
    // The worker reads the stop signals' token rather than the task's: it outlives the task,
    // so a late signal finds nothing gone.
    JobTask task([worker, sink](const Job&) { return worker(Job(StopToken(), sink)); }, nullptr);
    const Outcome outcome = task.Wait();
    if (outcome.Cancelled()) {
        return kInterruptedStatus;
    }
    return outcome.Ok() ? 0 : ReportFailure(outcome);
}

}  // namespace nerit::cli
