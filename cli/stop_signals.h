// Signals that stop the commands that can stop part-way: they cancel one token, which the
// command hands to its job. The handler runs on the signal and an interrupted system call is
// restarted, so the work notices the stop at its own next check.
#pragma once

#include "core/cancel_token.h"

namespace nerit::cli {

// Lives as long as the process, so a signal that comes late finds it still there.
const CancelToken& StopToken();
// The signal that cancelled the token; 0 while none came.
int StopSignal();

// Ctrl-C cancels the token.
void CancelOnCtrlC();
// Ctrl-C, and also SIGTERM, SIGHUP and SIGPIPE (a closed pipe on the progress output), cancel
// the token: each would otherwise end the process part-way and leave its work behind.
void CancelOnStopSignals();
// Writes past the file size limit fail with EFBIG instead of ending the process.
void IgnoreFileSizeSignal();

}  // namespace nerit::cli
