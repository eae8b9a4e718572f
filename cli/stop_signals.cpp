#include "cli/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace nerit::cli {

namespace {

CancelToken stopToken;
std::atomic<int> stopSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

// Only lock-free atomic stores: safe in a signal handler. The signal is noted before the
// cancel, so whoever sees the cancel finds the signal too.
void NoteStop(int signal) {
    stopSignal.store(signal);
    stopToken.Cancel();
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

const CancelToken& StopToken() {
    return stopToken;
}

int StopSignal() {
    return stopSignal.load();
}

void CancelOnCtrlC() {
    Handle(SIGINT, NoteStop);
}

void CancelOnStopSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        Handle(signal, NoteStop);
    }
}

void IgnoreFileSizeSignal() {
    Handle(SIGXFSZ, SIG_IGN);
}

}  // namespace nerit::cli
