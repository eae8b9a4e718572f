// The "Burn CD!" dialog (TISOBurnCDForm): the writer, the image and the speed to burn with, the
// state of the disc in the writer, and the burn and erase workers with their status line. It
// opens the device path's drives for as long as it lives and works on its own copies of the
// drive list; no drive is asked from the window's thread while a worker runs.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/job_task.h"
#include "drive/burn_drive_check.h"
#include "drive/burn_jobs.h"
#include "drive/cdc_drive.h"
#include "ui/user_prompts.h"
#include "ui/worker_link.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace nerit::ui {

class TISOBurnCDForm : public QDialog {
    Q_OBJECT

  public:
    explicit TISOBurnCDForm(UserPrompts& prompts, QWidget* parent = nullptr);
    // Cancels a running worker and waits for it, then closes the device path's drives.
    ~TISOBurnCDForm() override;

    bool WorkerRunning() const { return task_ != nullptr; }

  signals:
    // From the worker's thread: new figures or a new phase to show, and the worker's end.
    void ProgressPosted();
    void WorkerDone();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    enum class Worker { kBurn, kErase };

    void BuildControls();
    void FormCreate();
    const drive::CDC_CDROM_INFO* SelectedDrive() const;
    void DriverComboBoxChange();
    void ApplyDriveCheck(const drive::BurnDriveCheck& check);
    void ShowSpeeds(const drive::BurnDriveCheck& check);
    void BrowserBtnClick();
    void BurnBitBtnClick();
    void EraseBitBtnClick();
    void CloseBitBtnClick();
    void EraseTimerTimer();
    drive::BurnSettings Settings(const drive::CDC_CDROM_INFO& info) const;
    // Starts worker with its progress and end wired to this dialog.
    void StartWorker(Worker kind, JobTask::Worker worker);
    // What the controls allow while a worker runs, and back once it ended.
    void LockControls(bool closeToo);
    void UnlockControls();
    // On the worker's thread.
    void TakeStage(drive::BurnStage stage);
    void TakeProgress(const JobProgress& progress);
    void PostLatest();
    void ShowLatest();
    void Finished();
    void BurnFinished(const Outcome& outcome);
    void EraseFinished(const Outcome& outcome);

    UserPrompts& prompts_;
    std::vector<drive::CDC_CDROM_INFO> drives_;
    QComboBox* driverComboBox_;
    QLineEdit* isoNameEdit_;
    QToolButton* browserBtn_;
    QComboBox* speedComboBox_;
    QCheckBox* testWriteCheckBox_;
    QCheckBox* proofCheckBox_;
    QCheckBox* verifyCheckBox_;
    QLabel* discLabel_;
    QPushButton* eraseBitBtn_;
    QPushButton* burnBitBtn_;
    QPushButton* closeBitBtn_;
    QLabel* statusLabel_;
    QProgressBar* extractProgressBar_;
    QTimer eraseTimer_;

    Worker running_ = Worker::kBurn;
    // The burn's own result beside its outcome: whether it verified, and the image's size.
    std::shared_ptr<drive::BurnResult> burnResult_;
    // The latest figures and phase from the worker, and whether a call to show them is on
    // its way.
    struct Latest {
        drive::BurnStage stage = drive::BurnStage::kWriting;
        JobProgress progress;
    };
    std::mutex latestMutex_;
    Latest latest_;
    std::atomic<bool> showPending_{false};
    std::shared_ptr<WorkerLink<TISOBurnCDForm>> link_;
    std::unique_ptr<JobTask> task_;
};

}  // namespace nerit::ui
