/*
 * Runs an extraction as a job of the progress dialog: Extract hands the items, folder and
 * overwrite flag to ExtractItems on the job's thread, and ShowProgress, called with each report,
 * names the entry in hand and sets the gauge to its copied bytes out of its data size.
 */
#include "ui/extract_notify_form.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/nerit_iso_node_object.h"
#include "writer/extraction.h"

namespace nerit::ui {

TISOExtractNotifyForm::TISOExtractNotifyForm(QWidget* parent)
    : JobProgressDialog(parent), nameLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("TISOExtractNotifyForm"));
    setWindowTitle(QStringLiteral("Extract ..."));
    nameLabel_->setObjectName(QStringLiteral("NameLabel"));
    Layout().insertWidget(1, nameLabel_);
}

Outcome TISOExtractNotifyForm::Extract(const std::vector<const NeritISONodeObject*>& items,
                                       const QString& folder, bool overwrite) {
    if (items.empty()) {
        return {};
    }
    // The vector of pointers and the folder, turned into a std::string, are captured by value, so
    // the job's thread does not use the caller's containers; the nodes they point at must outlive
    // the run.
    return Run([items, folder = folder.toStdString(), overwrite](const Job& job) {
        return ExtractItems(items, folder, overwrite, job);
    });
}

void TISOExtractNotifyForm::ShowProgress(const JobProgress&, const JobProgress& entry) {
    // A report that names no entry leaves the label and the gauge as they were.
    if (entry.entry == nullptr) {
        return;
    }
    nameLabel_->setText(QString::fromStdString(entry.entry->Name()));
    SetGauge(entry.entryBytes, entry.entry->DataSize());
}

}  // namespace nerit::ui
