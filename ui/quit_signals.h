// SIGTERM, SIGINT and SIGHUP as a request to close the window, as Exit does: the handler only
// writes the signal's number into a pipe (safe in a signal handler), and the window's thread
// reads it from there through a socket notifier and asks the window to close.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace nerit::ui {

class QuitSignals : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers; one object at a time in the process. Its destruction puts the
    // default actions back.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  signals:
    void quitRequested(int signal);

  private:
    void ReadSignals();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nerit::ui
