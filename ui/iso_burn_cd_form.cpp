/*
 * Runs the Burn CD dialog: it lists the drives that can write CD-R or CD-RW, lets the user pick
 * image, speed and options, and runs a burn or an erase as a background job while showing
 * progress. Every change of drive, speed or image runs CheckBurnDrive again and applies its answer
 * to the enabled controls, the speed list and the disc text. A burn reports its stage and sector
 * counts into latest_ under latestMutex_, and at most one queued ProgressPosted asks the dialog to
 * show the newest figures. WorkerDone is queued to Finished, which collects the outcome, reports
 * it and unlocks the controls. An erase gives no figures, so a timer steps the bar; while either
 * runs the dialog cannot be closed, and only a burn can be cancelled.
 */
#include "ui/iso_burn_cd_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "drive/drive_layer.h"
#include "drive/mmc_commands.h"
#include "ui/file_filters.h"
#include "ui/result_error_text.h"

namespace nerit::ui {

namespace {

// Example: over the starting range 0..kGaugeStart, the erase bar takes 100 ticks, that is 50
// seconds, to fill, and then it holds at full.
constexpr int kEraseTick = 500;  // ms
constexpr int kGaugeStart = 100;
const QString kCaption = QStringLiteral("Burn CD!");
const QString kCloseCaption = QStringLiteral("&Close");

QGroupBox* Group(const QString& title, QLayout* content, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setLayout(content);
    return group;
}

// "%d / %d" of the sectors done, after prefix.
QString Progress(const QString& prefix, const JobProgress& progress) {
    return prefix + QStringLiteral("%1 / %2").arg(progress.done).arg(progress.total);
}

}  // namespace

// link_ is shared with the worker's callbacks, which reach the dialog through it.
TISOBurnCDForm::TISOBurnCDForm(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      driverComboBox_(new QComboBox(this)),
      isoNameEdit_(new QLineEdit(this)),
      browserBtn_(new QToolButton(this)),
      speedComboBox_(new QComboBox(this)),
      testWriteCheckBox_(new QCheckBox(QStringLiteral("Test write"), this)),
      proofCheckBox_(new QCheckBox(QStringLiteral("Burn Proof"), this)),
      verifyCheckBox_(new QCheckBox(QStringLiteral("Verify"), this)),
      discLabel_(new QLabel(this)),
      eraseBitBtn_(new QPushButton(QStringLiteral("Erase"), this)),
      burnBitBtn_(new QPushButton(QStringLiteral("Burn it !"), this)),
      closeBitBtn_(new QPushButton(kCloseCaption, this)),
      statusLabel_(new QLabel(this)),
      extractProgressBar_(new QProgressBar(this)),
      link_(std::make_shared<WorkerLink<TISOBurnCDForm>>(this)) {
    setObjectName(QStringLiteral("TISOBurnCDForm"));
    setWindowTitle(kCaption);
    BuildControls();
    // Signals rather than posted functors, as the other job dialogs do.
    connect(this, &TISOBurnCDForm::ProgressPosted, this, &TISOBurnCDForm::ShowLatest,
            Qt::QueuedConnection);
    // Queued, so Finished runs on the dialog's thread after the worker has reported that it is
    // done.
    connect(this, &TISOBurnCDForm::WorkerDone, this, &TISOBurnCDForm::Finished,
            Qt::QueuedConnection);
    // Called after the connections above are made, since filling the drive list ends with a drive
    // check.
    FormCreate();
}

TISOBurnCDForm::~TISOBurnCDForm() {
    link_->Cut();
    // Cancels and waits: the worker talks to a drive of the list closed below.
    task_.reset();
    drive::DriveLayer::Shared().ClosePathDrives();
}

void TISOBurnCDForm::BuildControls() {
    driverComboBox_->setObjectName(QStringLiteral("DriverComboBox"));
    isoNameEdit_->setObjectName(QStringLiteral("ISONameEdit"));
    isoNameEdit_->setMinimumWidth(360);
    browserBtn_->setObjectName(QStringLiteral("BrowserBtn"));
    browserBtn_->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    browserBtn_->setToolTip(QStringLiteral("Browse ..."));
    speedComboBox_->setObjectName(QStringLiteral("SpeedComboBox"));
    testWriteCheckBox_->setObjectName(QStringLiteral("TestWriteCheckBox"));
    proofCheckBox_->setObjectName(QStringLiteral("ProofCheckBox"));
    verifyCheckBox_->setObjectName(QStringLiteral("VerifyCheckBox"));
    // Verify starts checked; the drive check only decides whether it can be changed.
    verifyCheckBox_->setChecked(true);
    discLabel_->setObjectName(QStringLiteral("discLabel"));
    discLabel_->setAlignment(Qt::AlignCenter);
    eraseBitBtn_->setObjectName(QStringLiteral("EraseBitBtn"));
    burnBitBtn_->setObjectName(QStringLiteral("BurnBitBtn"));
    burnBitBtn_->setDefault(true);
    closeBitBtn_->setObjectName(QStringLiteral("CloseBitBtn"));
    // With Close and Erase never taking the default role, Enter presses Burn it !.
    closeBitBtn_->setAutoDefault(false);
    eraseBitBtn_->setAutoDefault(false);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    extractProgressBar_->setObjectName(QStringLiteral("ExtractProgressBar"));
    extractProgressBar_->setRange(0, kGaugeStart);
    extractProgressBar_->setValue(0);
    // Seen only while a worker runs: the idle dialog is the shorter one.
    statusLabel_->hide();
    extractProgressBar_->hide();
    eraseTimer_.setInterval(kEraseTick);

    auto* driver = new QVBoxLayout;
    driver->addWidget(new QLabel(QStringLiteral("Choose your CD-R/RW"), this));
    driver->addWidget(driverComboBox_);
    auto* image = new QHBoxLayout;
    image->addWidget(isoNameEdit_, 1);
    image->addWidget(browserBtn_);
    auto* speed = new QHBoxLayout;
    speed->addWidget(speedComboBox_, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(testWriteCheckBox_);
    options->addWidget(proofCheckBox_);
    options->addWidget(verifyCheckBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(eraseBitBtn_);
    buttons->addStretch(1);
    buttons->addWidget(burnBitBtn_);
    buttons->addWidget(closeBitBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Group(QStringLiteral("Destination CD-R/RW Driver"), driver, this));
    layout->addWidget(Group(QStringLiteral("CD Image File"), image, this));
    layout->addWidget(Group(QStringLiteral("CD-R/RW Write Speed"), speed, this));
    layout->addLayout(options);
    layout->addWidget(discLabel_);
    layout->addLayout(buttons);
    layout->addWidget(statusLabel_);
    layout->addWidget(extractProgressBar_);
    // A fixed border: the dialog keeps the size its contents ask for, shorter while idle.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(driverComboBox_, &QComboBox::currentIndexChanged, this,
            &TISOBurnCDForm::DriverComboBoxChange);
    connect(speedComboBox_, &QComboBox::currentIndexChanged, this,
            &TISOBurnCDForm::DriverComboBoxChange);
    connect(isoNameEdit_, &QLineEdit::textChanged, this, &TISOBurnCDForm::DriverComboBoxChange);
    connect(browserBtn_, &QToolButton::clicked, this, &TISOBurnCDForm::BrowserBtnClick);
    connect(burnBitBtn_, &QPushButton::clicked, this, &TISOBurnCDForm::BurnBitBtnClick);
    connect(eraseBitBtn_, &QPushButton::clicked, this, &TISOBurnCDForm::EraseBitBtnClick);
    connect(closeBitBtn_, &QPushButton::clicked, this, &TISOBurnCDForm::CloseBitBtnClick);
    connect(&eraseTimer_, &QTimer::timeout, this, &TISOBurnCDForm::EraseTimerTimer);
}

void TISOBurnCDForm::FormCreate() {
    drive::DriveLayer& layer = drive::DriveLayer::Shared();
    layer.OpenPathDrives();
    // Copies: the handles they share stay open for a worker still running when the list
    // closes.
    drives_ = layer.DriveList();
    {
        // The blocker keeps the filling from running a check for each item; the single call below
        // covers it.
        const QSignalBlocker quiet(driverComboBox_);
        for (std::size_t index = 0; index < drives_.size(); ++index) {
            const drive::CDC_CDROM_INFO& info = drives_[index];
            if (!info.Usable()) {
                continue;
            }
            drive::CDC_CAPABILITIES capabilities;
            // Each item's data keeps its index into drives_, so rows and indexes can differ.
            // Example: drives_ = [reader, writer] gives a single row 0 whose data is 1.
            if (drive::ReadCapabilities(*info.handle, capabilities) &&
                (capabilities.writesCdR != 0 || capabilities.writesCdRw != 0)) {
                driverComboBox_->addItem(QString::fromStdString(info.name),
                                         static_cast<int>(index));
            }
        }
        // With no writer found, nothing is selected and SelectedDrive returns null.
        driverComboBox_->setCurrentIndex(driverComboBox_->count() > 0 ? 0 : -1);
    }
    DriverComboBoxChange();
    if (driverComboBox_->count() == 0) {
        prompts_.ShowInformation(this, QStringLiteral("Information"),
                                 QStringLiteral("Not found CD-R/RW Driver!"));
    }
}

const drive::CDC_CDROM_INFO* TISOBurnCDForm::SelectedDrive() const {
    if (driverComboBox_->currentIndex() < 0) {
        return nullptr;
    }
    // The row's stored index, not the row itself, picks the entry in drives_.
    return &drives_.at(static_cast<std::size_t>(driverComboBox_->currentData().toInt()));
}

void TISOBurnCDForm::DriverComboBoxChange() {
    // The worker owns the drive while it runs; the controls that lead here are off meanwhile.
    if (WorkerRunning()) {
        return;
    }
    const drive::CDC_CDROM_INFO* info = SelectedDrive();
    drive::BurnCheckInput input;
    if (speedComboBox_->currentIndex() >= 0) {
        // previousSpeed is the combo row, not the speed value in the item's data.
        input.previousSpeed = static_cast<std::size_t>(speedComboBox_->currentIndex());
    }
    // Only a non-empty path counts; whether the file exists is not looked at here.
    input.imageChosen = !isoNameEdit_->text().isEmpty();
    // With no drive selected the check gets a null handle.
    ApplyDriveCheck(drive::CheckBurnDrive(info != nullptr ? info->handle.get() : nullptr, input));
}

void TISOBurnCDForm::ApplyDriveCheck(const drive::BurnDriveCheck& check) {
    eraseBitBtn_->setEnabled(check.erase);
    burnBitBtn_->setEnabled(check.burn);
    testWriteCheckBox_->setEnabled(check.testWrite);
    proofCheckBox_->setEnabled(check.burnProof);
    // Reading back needs no more of the drive than burning; it is offered with the writer.
    verifyCheckBox_->setEnabled(check.speedList);
    speedComboBox_->setEnabled(check.speedList);
    ShowSpeeds(check);
    discLabel_->setText(QString::fromStdString(check.discText));
    QPalette palette = discLabel_->palette();
    // Red marks a disc problem; any other disc text is blue.
    palette.setColor(QPalette::WindowText, check.discProblem ? Qt::red : Qt::blue);
    discLabel_->setPalette(palette);
}

void TISOBurnCDForm::ShowSpeeds(const drive::BurnDriveCheck& check) {
    // Without a speed list in the check, the combo keeps what it shows.
    if (!check.speeds) {
        return;
    }
    // Rebuilding is no choice of the user's: it must not start another check.
    const QSignalBlocker quiet(speedComboBox_);
    speedComboBox_->clear();
    for (const drive::WriteSpeedItem& item : *check.speeds) {
        speedComboBox_->addItem(QString::fromStdString(item.text), item.speed);
    }
    // Without a selection in the check, no speed row is selected.
    speedComboBox_->setCurrentIndex(check.speedSelection ? static_cast<int>(*check.speedSelection)
                                                         : -1);
}

void TISOBurnCDForm::BrowserBtnClick() {
    const FileChoice isoOpenDialog{QStringLiteral("Open"), QStringLiteral("iso"),
                                   BurnImageFilter()};
    // Cancelling the file dialog leaves the path as it was; a new path fires textChanged and so
    // runs the drive check.
    if (const std::optional<QString> chosen = prompts_.ChooseFileToOpen(this, isoOpenDialog)) {
        isoNameEdit_->setText(*chosen);
    }
}

drive::BurnSettings TISOBurnCDForm::Settings(const drive::CDC_CDROM_INFO& info) const {
    drive::BurnSettings settings;
    settings.imagePath = isoNameEdit_->text().toStdString();
    if (speedComboBox_->currentIndex() >= 0) {
        // The speed is the item's data; with no row selected writeSpeed keeps its default.
        settings.writeSpeed = static_cast<std::uint16_t>(speedComboBox_->currentData().toUInt());
    }
    settings.testWrite = testWriteCheckBox_->isChecked();
    settings.burnProof = proofCheckBox_->isChecked();
    settings.verify = verifyCheckBox_->isChecked();
    settings.maxTransfer = info.maxTransfer;
    return settings;
}

void TISOBurnCDForm::BurnBitBtnClick() {
    const drive::CDC_CDROM_INFO* info = SelectedDrive();
    if (WorkerRunning() || info == nullptr) {
        return;
    }
    // false keeps Close enabled, since for a burn it becomes the Cancel button.
    LockControls(false);
    closeBitBtn_->setText(QStringLiteral("&Cancel"));
    setWindowTitle(kCaption);
    statusLabel_->clear();
    // A fresh result for each burn; the worker fills it, and BurnFinished reads it after the task
    // has finished.
    burnResult_ = std::make_shared<drive::BurnResult>();
    StartWorker(
        Worker::kBurn,
        [handle = info->handle, settings = Settings(*info), result = burnResult_,
         link = link_](const Job& job) -> Outcome {
            *result = drive::BurnThread(*handle, settings, job, [link](drive::BurnStage stage) {
                link->Reach([stage](TISOBurnCDForm& dialog) { dialog.TakeStage(stage); });
            });
            return result->outcome;
        });
}

void TISOBurnCDForm::EraseBitBtnClick() {
    const drive::CDC_CDROM_INFO* info = SelectedDrive();
    if (WorkerRunning() || info == nullptr) {
        return;
    }
    // true disables Close as well: an erase cannot be cancelled.
    LockControls(true);
    statusLabel_->setText(QStringLiteral("Erasing now ..."));
    extractProgressBar_->setValue(0);
    eraseTimer_.start();
    StartWorker(Worker::kErase,
                [handle = info->handle](const Job&) { return drive::EraseThread(*handle); });
}

void TISOBurnCDForm::StartWorker(Worker kind, JobTask::Worker worker) {
    // No worker runs yet, so latest_ can be reset without the lock.
    running_ = kind;
    latest_ = {};
    statusLabel_->show();
    extractProgressBar_->show();
    // TakeProgress receives the job's sector counts.
    task_ = StartLinkedJob(link_, std::move(worker), &TISOBurnCDForm::TakeProgress);
}

void TISOBurnCDForm::LockControls(bool closeToo) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             eraseBitBtn_, burnBitBtn_, testWriteCheckBox_, proofCheckBox_, verifyCheckBox_,
             isoNameEdit_, browserBtn_, driverComboBox_, speedComboBox_}) {
        control->setEnabled(false);
    }
    closeBitBtn_->setEnabled(!closeToo);
}

void TISOBurnCDForm::UnlockControls() {
    // Only these four come back at once; the others follow the drive check at the end.
    for (QWidget* control : std::initializer_list<QWidget*>{isoNameEdit_, browserBtn_,
                                                            driverComboBox_, closeBitBtn_}) {
        control->setEnabled(true);
    }
    closeBitBtn_->setText(kCloseCaption);
    // The status label stays visible so the outcome text remains readable after the run.
    extractProgressBar_->hide();
    // The fixed-size dialog shrinks at once, not when the layout next gets to it.
    layout()->activate();
    // The rest follows the drive and its disc as they are now.
    DriverComboBoxChange();
}

void TISOBurnCDForm::TakeStage(drive::BurnStage stage) {
    {
        const std::lock_guard lock(latestMutex_);
        // Each phase counts its sectors from 0.
        latest_ = {stage, {}};
    }
    PostLatest();
}

void TISOBurnCDForm::TakeProgress(const JobProgress& progress) {
    {
        const std::lock_guard lock(latestMutex_);
        latest_.progress = progress;
    }
    PostLatest();
}

// However fast the worker reports, one call to show the figures is on its way at a time.
void TISOBurnCDForm::PostLatest() {
    // exchange returns the old flag, so only the report that sets it emits. Example: three reports
    // before the dialog catches up give one ProgressPosted, which shows the third report's
    // figures.
    if (!showPending_.exchange(true)) {
        emit ProgressPosted();
    }
}

void TISOBurnCDForm::ShowLatest() {
    // Cleared before reading, so a report that arrives during the read posts again instead of
    // being lost.
    showPending_.store(false);
    Latest latest;
    {
        const std::lock_guard lock(latestMutex_);
        latest = latest_;
    }
    // An erase shows no figures, and a ProgressPosted that is still queued when the job ends is
    // dropped.
    if (running_ != Worker::kBurn || !WorkerRunning()) {
        return;
    }
    const JobProgress& progress = latest.progress;
    // A total of 0 leaves the bar as it is.
    if (progress.total > 0) {
        extractProgressBar_->setRange(0, static_cast<int>(progress.total));
        extractProgressBar_->setValue(static_cast<int>(progress.done));
    }
    switch (latest.stage) {
        case drive::BurnStage::kWriting:
            statusLabel_->setText(Progress(QString(), progress));
            break;
        case drive::BurnStage::kClosingSession:
            statusLabel_->setText(QStringLiteral("Close Session ..."));
            break;
        case drive::BurnStage::kVerifying:
            statusLabel_->setText(Progress(QStringLiteral("Verify "), progress));
            break;
    }
}

void TISOBurnCDForm::EraseTimerTimer() {
    // The bar stops at its maximum however long the erase takes.
    if (extractProgressBar_->value() < extractProgressBar_->maximum()) {
        extractProgressBar_->setValue(extractProgressBar_->value() + 1);
    }
}

void TISOBurnCDForm::Finished() {
    const Outcome outcome = task_->Wait();
    task_.reset();
    // running_ still names the worker that just ended, and so which report to give.
    if (running_ == Worker::kBurn) {
        BurnFinished(outcome);
    } else {
        EraseFinished(outcome);
    }
    UnlockControls();
}

void TISOBurnCDForm::BurnFinished(const Outcome& outcome) {
    if (outcome.Ok()) {
        setWindowTitle(kCaption + QStringLiteral(" (Success)"));
        if (burnResult_->verified) {
            // Both placeholders take the same number, e.g. "300 / 300 verified".
            statusLabel_->setText(QStringLiteral("%1 / %1 verified").arg(burnResult_->sectors));
        }
    } else if (outcome.Cancelled()) {
        setWindowTitle(kCaption + QStringLiteral(" (Cancel)"));
    } else {
        prompts_.ShowError(this, ResultErrorText(outcome));
        setWindowTitle(kCaption + QStringLiteral(" (Failure)"));
    }
}

void TISOBurnCDForm::EraseFinished(const Outcome& outcome) {
    eraseTimer_.stop();
    // Unlike the first platform, a refused erase says why instead of looking done.
    if (!outcome.Ok()) {
        // Newlines become ": " so the message fits one label line; e.g. "Erase failed\nNo disc"
        // becomes "Erase failed: No disc".
        statusLabel_->setText(ResultErrorText(outcome).replace('\n', QStringLiteral(": ")));
    }
}

void TISOBurnCDForm::CloseBitBtnClick() {
    if (!WorkerRunning()) {
        accept();
        return;
    }
    // The burn stops before its next write; the button cannot ask twice.
    closeBitBtn_->setEnabled(false);
    // Cancel only asks; Finished still runs once the worker returns and shows the outcome.
    task_->Cancel();
}

void TISOBurnCDForm::closeEvent(QCloseEvent* event) {
    if (WorkerRunning()) {
        // While a worker runs, the window's close button does nothing.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TISOBurnCDForm::reject() {
    // Escape is ignored the same way while a worker runs.
    if (!WorkerRunning()) {
        QDialog::reject();
    }
}

}  // namespace nerit::ui
