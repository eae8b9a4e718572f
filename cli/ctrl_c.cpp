/*
 * Installs handler for SIGINT, blocking no extra signals while it runs and restarting interrupted
 * calls.
 */
#include "cli/ctrl_c.h"

#include <signal.h>

namespace nerit::cli {

void OnCtrlC(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace nerit::cli
