#include "cli/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace nerit::cli {

namespace {

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void OnCtrlC(void (*handler)(int)) {
    Handle(SIGINT, handler);
}

void OnStopSignals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        Handle(signal, handler);
    }
}

void IgnoreFileSizeSignal() {
    Handle(SIGXFSZ, SIG_IGN);
}

}  // namespace nerit::cli
