#include "ui/iso_save_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/nerit_iso_control.h"
#include "writer/image_writer.h"

namespace nerit::ui {

TISOSaveForm::TISOSaveForm(NeritISOControl& document, std::optional<QString> target,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      document_(document),
      target_(std::move(target)),
      gauge_(new QProgressBar(this)),
      nameLabel_(new QLabel(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("TISOSaveForm"));
    gauge_->setObjectName(QStringLiteral("SaveProgressBar"));
    nameLabel_->setObjectName(QStringLiteral("NameLabel"));
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setAutoDefault(false);
    // Offered once there is a save to cancel.
    cancelButton_->setEnabled(false);
    setWindowTitle(QStringLiteral("Saving ..."));
    setModal(true);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(8);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(busy);
    layout->addWidget(nameLabel_);
    layout->addWidget(gauge_);
    layout->addWidget(cancelButton_, 0, Qt::AlignRight);
    setFixedWidth(360);
    // Signals rather than posted functors: a functor's holder could be freed on the worker
    // after the window's thread ran it, and Qt's reference count of it goes unseen by checkers.
    connect(this, &TISOSaveForm::ProgressPosted, this, &TISOSaveForm::ShowProgress,
            Qt::QueuedConnection);
    connect(this, &TISOSaveForm::WorkerDone, this, &TISOSaveForm::Finished, Qt::QueuedConnection);
    connect(cancelButton_, &QPushButton::clicked, this, &TISOSaveForm::Cancel);
}

TISOSaveForm::~TISOSaveForm() = default;

Outcome TISOSaveForm::Run() {
    const QString shown = target_ ? *target_ : QString::fromStdString(document_.FileName());
    const QString name = QFileInfo(shown).fileName();
    setWindowTitle(QStringLiteral("Save %1").arg(name));
    nameLabel_->setText(QStringLiteral("Now saving %1 ...").arg(name));
    exec();
    return task_->Wait();
}

void TISOSaveForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!task_) {
        StartSave();
    }
}

void TISOSaveForm::StartSave() {
    std::optional<std::string> target;
    if (target_) {
        target = target_->toStdString();
    }
    task_ = std::make_unique<JobTask>(
        [&document = document_, target](const Job& job) { return RunSave(document, target, job); },
        [this](const JobProgress& progress) {
            if (progress.kind != JobProgress::Kind::kUnits) {
                return;
            }
            sectors_.store(progress.done);
            total_.store(progress.total);
            if (!showPending_.exchange(true)) {
                emit ProgressPosted();
            }
        },
        [this] { emit WorkerDone(); });
    cancelButton_->setEnabled(true);
}

// The save goes on to its next check, which ends it; the button cannot ask twice.
void TISOSaveForm::Cancel() {
    cancelButton_->setEnabled(false);
    task_->Cancel();
}

void TISOSaveForm::ShowProgress() {
    showPending_.store(false);
    // The gauge counts in sectors/16 so the largest image stays within its int range.
    gauge_->setRange(0, static_cast<int>(total_.load() / 16));
    gauge_->setValue(static_cast<int>(std::min(sectors_.load(), total_.load()) / 16));
}

void TISOSaveForm::Finished() {
    finished_ = true;
    done(task_->Wait().Ok() ? QDialog::Accepted : QDialog::Rejected);
}

void TISOSaveForm::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        event->ignore();
    }
}

}  // namespace nerit::ui
