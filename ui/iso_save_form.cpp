/*
 * Runs the document's save through JobProgressDialog, naming the file being written in both the
 * title and a label placed above the gauge.
 */
#include "ui/iso_save_form.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "core/nerit_iso_control.h"
#include "writer/image_writer.h"

namespace nerit::ui {

TISOSaveForm::TISOSaveForm(NeritISOControl& document, std::optional<QString> target,
                           QWidget* parent)
    : JobProgressDialog(parent),
      document_(document),
      target_(std::move(target)),
      nameLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("TISOSaveForm"));
    nameLabel_->setObjectName(QStringLiteral("NameLabel"));
    setWindowTitle(QStringLiteral("Saving ..."));
    // The base layout holds the busy indicator, gauge and Cancel button at 0, 1 and 2, so index 1
    // puts the name between indicator and gauge.
    Layout().insertWidget(1, nameLabel_);
}

Outcome TISOSaveForm::Run() {
    // The given target is shown when there is one, else the document's own file; for "/tmp/a.iso"
    // the dialog reads "Now saving a.iso ...".
    const QString shown = target_ ? *target_ : QString::fromStdString(document_.FileName());
    const QString name = QFileInfo(shown).fileName();
    setWindowTitle(QStringLiteral("Save %1").arg(name));
    nameLabel_->setText(QStringLiteral("Now saving %1 ...").arg(name));
    std::optional<std::string> target;
    if (target_) {
        target = target_->toStdString();
    }
    // The document is captured by reference; this is sound because the base Run waits for the task
    // before returning.
    return JobProgressDialog::Run(
        [&document = document_, target](const Job& job) { return RunSave(document, target, job); });
}

}  // namespace nerit::ui
