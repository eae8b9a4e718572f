#include "ui/job_progress_dialog.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <bit>
#include <limits>

namespace nerit::ui {

JobProgressDialog::JobProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      gauge_(new QProgressBar(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      layout_(new QVBoxLayout(this)),
      link_(std::make_shared<WorkerLink<JobProgressDialog>>(this)) {
    gauge_->setObjectName(QStringLiteral("ExtractProgressBar"));
    cancelButton_->setObjectName(QStringLiteral("CancelBitBtn"));
    cancelButton_->setAutoDefault(false);
    // Offered once there is a job to cancel.
    cancelButton_->setEnabled(false);
    setModal(true);
    // The moving indicator that says the job is alive between reports.
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("Animate1"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(8);
    layout_->addWidget(busy);
    layout_->addWidget(gauge_);
    layout_->addWidget(cancelButton_, 0, Qt::AlignRight);
    setFixedWidth(360);
    // Signals rather than posted functors: a functor's holder could be freed on the worker
    // after the window's thread ran it, and Qt's reference count of it goes unseen by checkers.
    connect(this, &JobProgressDialog::ProgressPosted, this, &JobProgressDialog::ShowLatest,
            Qt::QueuedConnection);
    connect(this, &JobProgressDialog::WorkerDone, this, &JobProgressDialog::Finished,
            Qt::QueuedConnection);
    connect(cancelButton_, &QPushButton::clicked, this, &JobProgressDialog::Cancel);
}

JobProgressDialog::~JobProgressDialog() {
    link_->Cut();
}

Outcome JobProgressDialog::Run(JobTask::Worker worker) {
    worker_ = std::move(worker);
    exec();
    return task_->Wait();
}

void JobProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!task_) {
        Start();
    }
}

void JobProgressDialog::Start() {
    task_ = StartLinkedJob(link_, std::move(worker_), &JobProgressDialog::TakeProgress);
    cancelButton_->setEnabled(true);
}

// On the worker's thread.
void JobProgressDialog::TakeProgress(const JobProgress& progress) {
    {
        const std::lock_guard lock(latestMutex_);
        (progress.kind == JobProgress::Kind::kUnits ? latestUnits_ : latestEntry_) = progress;
    }
    if (!showPending_.exchange(true)) {
        emit ProgressPosted();
    }
}

void JobProgressDialog::ShowLatest() {
    showPending_.store(false);
    JobProgress units;
    JobProgress entry;
    {
        const std::lock_guard lock(latestMutex_);
        units = latestUnits_;
        entry = latestEntry_;
    }
    ShowProgress(units, entry);
}

void JobProgressDialog::ShowProgress(const JobProgress& units, const JobProgress&) {
    SetGauge(units.done, units.total);
}

void JobProgressDialog::SetGauge(std::uint64_t done, std::uint64_t total) {
    // Halved until the total fits: a byte count of a large file passes an int.
    const auto width = static_cast<int>(std::bit_width(total));
    const int shift = std::max(0, width - std::numeric_limits<int>::digits);
    gauge_->setRange(0, static_cast<int>(total >> shift));
    gauge_->setValue(static_cast<int>(std::min(done, total) >> shift));
}

// The job goes on to its next check, which ends it; the button cannot ask twice.
void JobProgressDialog::Cancel() {
    cancelButton_->setEnabled(false);
    task_->Cancel();
}

void JobProgressDialog::CancelIfOffered() {
    if (cancelButton_->isEnabled()) {
        Cancel();
    }
}

void JobProgressDialog::Finished() {
    finished_ = true;
    done(task_->Wait().Ok() ? QDialog::Accepted : QDialog::Rejected);
}

void JobProgressDialog::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        event->ignore();
    }
}

}  // namespace nerit::ui
