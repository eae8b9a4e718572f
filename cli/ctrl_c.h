// Ctrl-C in the commands that can stop part-way: the handler runs on SIGINT, and an interrupted
// system call is restarted, so the work notices the stop at its own next check.
#pragma once

namespace nerit::cli {

// handler may only do what a signal handler may (lock-free atomic stores).
void OnCtrlC(void (*handler)(int));

}  // namespace nerit::cli
