// The extraction progress dialog (TISOExtractNotifyForm): copies entries of the document into
// a folder on a thread of its own, naming the entry in hand and how far its copy is. Cancel
// lets the file being copied finish and starts nothing more.
#pragma once

#include <QString>
#include <vector>

#include "ui/job_progress_dialog.h"

class QLabel;

namespace nerit {
class NeritISONodeObject;
}

namespace nerit::ui {

class TISOExtractNotifyForm : public JobProgressDialog {
    Q_OBJECT

  public:
    explicit TISOExtractNotifyForm(QWidget* parent = nullptr);

    // The items in order into folder; none extracts nothing and gives success at once.
    Outcome Extract(const std::vector<const NeritISONodeObject*>& items, const QString& folder,
                    bool overwrite);

  protected:
    void ShowProgress(const JobProgress& units, const JobProgress& entry) override;

  private:
    QLabel* nameLabel_;
};

}  // namespace nerit::ui
