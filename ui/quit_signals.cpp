/*
 * Turns the quit signals into a Qt signal. The constructor makes a non-blocking pipe, points the
 * signal handler at its writing end and watches the reading end with a socket notifier.
 * ReadSignals then runs on the object's thread and emits quitRequested once for each byte. The
 * destructor undoes these steps.
 */
#include "ui/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace nerit::ui {

namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, for the handler; -1 while no QuitSignals exists.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void WriteSignal(int signal) {
    // write may change errno; restoring it leaves the interrupted code's errno intact.
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to close: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &number, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, no handler is installed and the signals keep their defaults; the
    // destructor then does nothing.
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::ReadSignals);
    struct sigaction action = {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals) {
        sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (pipe_[0] < 0) {
        return;
    }
    for (const int signal : kQuitSignals) {
        std::signal(signal, SIG_DFL);
    }
    // The defaults are already back before the write end is forgotten, and the notifier goes
    // before the descriptor it watches is closed.
    writeEnd = -1;
    notifier_.reset();
    close(pipe_[0]);
    close(pipe_[1]);
}

void QuitSignals::ReadSignals() {
    unsigned char number = 0;
    // The non-blocking read drains every queued byte and stops once the pipe is empty.
    while (read(pipe_[0], &number, 1) == 1) {
        emit quitRequested(number);
    }
}

}  // namespace nerit::ui
