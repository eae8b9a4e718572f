#include "ui/add_progress.h"

#include <QApplication>
#include <QProgressDialog>

#include "core/nerit_iso_node_object.h"

namespace nerit::ui {

namespace {

// How often the event loop turns: often enough for smooth painting, seldom enough to cost the
// add nothing noticeable.
constexpr qint64 kTurnMilliseconds = 15;
// An add done sooner than this needs no dialog; one that takes longer is worth seeing go.
constexpr qint64 kDialogDelayMilliseconds = 100;

}  // namespace

AddProgress::AddProgress(QWidget* window)
    : window_(window), job_(cancel_, [this](const JobProgress& progress) { Entry(progress); }) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sinceStart_.start();
    sinceTurn_.start();
}

AddProgress::~AddProgress() {
    delete dialog_;
    QApplication::restoreOverrideCursor();
}

void AddProgress::Entry(const JobProgress& progress) {
    ++entries_;
    if (sinceTurn_.elapsed() < kTurnMilliseconds) {
        return;
    }
    if (dialog_ == nullptr && sinceStart_.elapsed() >= kDialogDelayMilliseconds) {
        ShowDialog();
    }
    if (dialog_ != nullptr && progress.entry != nullptr) {
        dialog_->setLabelText(QStringLiteral("%1\n%2 files and folders")
                                  .arg(QString::fromStdString(progress.entry->Name()))
                                  .arg(entries_));
    }
    // Until the dialog keeps the user from the window, the user's input waits: a click must not
    // edit the tree that the add is about to join.
    QApplication::processEvents(dialog_ != nullptr ? QEventLoop::AllEvents
                                                   : QEventLoop::ExcludeUserInputEvents);
    sinceTurn_.restart();
}

void AddProgress::ShowDialog() {
    dialog_ = new QProgressDialog(window_);
    dialog_->setObjectName(QStringLiteral("AddProgress"));
    dialog_->setWindowTitle(QStringLiteral("Adding"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setRange(0, 0);  // how much a folder holds is known only once it is added
    dialog_->setMinimumWidth(360);
    QObject::connect(dialog_, &QProgressDialog::canceled, [this] { cancel_.Cancel(); });
    dialog_->show();
}

}  // namespace nerit::ui
