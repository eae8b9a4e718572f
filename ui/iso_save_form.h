// The save dialog (TISOSaveForm): runs the save as a job on a thread of its own and shows its
// progress; it has no close box, and its Cancel button stops the save before the image's
// descriptors are written. It ends itself when the job reports its end. Progress and the end
// reach it as queued signals, so no widget is touched off its thread.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>

#include "core/job_task.h"

class QLabel;
class QProgressBar;
class QPushButton;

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

    // Runs the save to its end; the outcome of the save, kCancelled after Cancel.
    Outcome Run();

  signals:
    // From the worker: new figures to show, and the save's end.
    void ProgressPosted();
    void WorkerDone();

  protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;
    // The save starts once the dialog is up, so everything it reports has a dialog to go to.
    void showEvent(QShowEvent* event) override;

  private:
    void StartSave();
    void Cancel();
    void ShowProgress();
    void Finished();

    NeritISOControl& document_;
    std::optional<QString> target_;
    QProgressBar* gauge_;
    QLabel* nameLabel_;
    QPushButton* cancelButton_;
    bool finished_ = false;
    // The latest figures from the worker, and whether a call to show them is on its way.
    std::atomic<std::uint64_t> sectors_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> showPending_{false};
    // Last, so that it is the first to go: it waits for the worker, which reports to this
    // dialog.
    std::unique_ptr<JobTask> task_;
};

}  // namespace nerit::ui
