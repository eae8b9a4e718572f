// Signals that stop the commands that can stop part-way. The handler runs on the signal and an
// interrupted system call is restarted, so the work notices the stop at its own next check.
#pragma once

namespace nerit::cli {

// handler may only do what a signal handler may (lock-free atomic stores).
void OnCtrlC(void (*handler)(int));
// Ctrl-C, and also SIGTERM, SIGHUP and SIGPIPE (a closed pipe on the progress output): each
// would otherwise end the process part-way and leave its work behind.
void OnStopSignals(void (*handler)(int));
// Writes past the file size limit fail with EFBIG instead of ending the process.
void IgnoreFileSizeSignal();

}  // namespace nerit::cli
