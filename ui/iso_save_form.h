// The save dialog (TISOSaveForm): runs the save on a worker thread and shows its progress; it
// has no close box and no Cancel button, and ends itself when the worker reports the result.
// Progress and the result reach it as queued signals, so no widget is touched off its thread.
#pragma once

#include <QDialog>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "core/outcome.h"

class QLabel;
class QProgressBar;

namespace nerit {
class NeritISOControl;
}

namespace nerit::ui {

class TISOSaveForm : public QDialog {
    Q_OBJECT

  public:
    // No target saves the document into its own file.
    TISOSaveForm(NeritISOControl& document, std::optional<QString> target,
                 QWidget* parent = nullptr);
    ~TISOSaveForm() override;

    // Runs the save to its end; the outcome of the save.
    Outcome Run();

  signals:
    // From the worker: new figures to show, and the save's end.
    void ProgressPosted();
    void WorkerDone();

  protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowProgress();
    void Finished();

    NeritISOControl& document_;
    std::optional<QString> target_;
    QProgressBar* gauge_;
    QLabel* nameLabel_;
    std::thread worker_;
    bool finished_ = false;
    // The latest figures from the worker, and whether a call to show them is on its way.
    std::atomic<std::uint64_t> sectors_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> showPending_{false};
    // Written by the worker before it signals its end; the lock pairs the two threads where
    // Qt's own queue, which checkers cannot see into, would.
    Outcome WorkerResult();
    std::mutex resultLock_;
    Outcome workerResult_{ResultCode::kFailed};
};

}  // namespace nerit::ui
