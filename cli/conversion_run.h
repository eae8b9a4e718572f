// How neritiso-cli runs a conversion: on a thread of its own as the window will, with its
// progress on stderr when asked, stopped by Ctrl-C, and its outcome as the exit status.
#pragma once

#include "core/job_task.h"

namespace nerit::cli {

// Exit status of a conversion stopped by Ctrl-C: what a shell reports for a command that
// SIGINT ended, so a script never takes a partial output for a finished one.
inline constexpr int kInterruptedStatus = 130;

// 0 after a complete conversion; the failure's code, its message on stderr; or
// kInterruptedStatus. With progress set, each step is a line "DONE/TOTAL" on stderr.
int RunConversion(const JobTask::Worker& worker, bool progress);

}  // namespace nerit::cli
