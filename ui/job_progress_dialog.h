// What the extraction, conversion and floppy dialogs share: a job run on a thread of its own
// behind a modal dialog with a gauge, a busy indicator and a Cancel button, which ends itself
// when the job ends. Progress and the end reach it as queued signals, so no widget is touched
// off its thread; the dialog shows only the latest figures, however fast the job reports.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/job_task.h"
#include "ui/worker_link.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace nerit::ui {

class JobProgressDialog : public QDialog {
    Q_OBJECT

  public:
    explicit JobProgressDialog(QWidget* parent = nullptr);
    ~JobProgressDialog() override;

    // Shows the dialog and runs the worker from the moment it is up until it ends; its
    // outcome, kCancelled after Cancel.
    Outcome Run(JobTask::Worker worker);

  signals:
    // From the worker's thread: new figures to show, and the job's end.
    void ProgressPosted();
    void WorkerDone();

  protected:
    // Shows the latest figures: the whole job's in the gauge by default.
    virtual void ShowProgress(const JobProgress& units, const JobProgress& entry);
    // The gauge at done of total, scaled to its int range.
    void SetGauge(std::uint64_t done, std::uint64_t total);
    QVBoxLayout& Layout() const { return *layout_; }
    // What Cancel does, for a dialog that also offers it on a key; nothing before the job
    // starts or once it was asked.
    void CancelIfOffered();

    void reject() override {}
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Start();
    void Cancel();
    void TakeProgress(const JobProgress& progress);
    void ShowLatest();
    void Finished();

    QProgressBar* gauge_;
    QPushButton* cancelButton_;
    QVBoxLayout* layout_;
    JobTask::Worker worker_;
    bool finished_ = false;
    // The latest figures from the worker, and whether a call to show them is on its way.
    std::mutex latestMutex_;
    JobProgress latestUnits_;
    JobProgress latestEntry_;
    std::atomic<bool> showPending_{false};
    std::shared_ptr<WorkerLink<JobProgressDialog>> link_;
    // Last, so that it is the first to go: it waits for the worker, which reports to this
    // dialog.
    std::unique_ptr<JobTask> task_;
};

}  // namespace nerit::ui
