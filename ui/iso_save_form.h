// The save dialog (TISOSaveForm): runs the save as a job on a thread of its own and shows its
// progress; it has no close box, and its Cancel button stops the save before the image's
// descriptors are written. It ends itself when the job reports its end.
#pragma once

#include <optional>

#include "ui/job_progress_dialog.h"

class QLabel;

namespace nerit {
class NeritISOControl;
}

namespace nerit::ui {

class TISOSaveForm : public JobProgressDialog {
    Q_OBJECT

  public:
    // No target saves the document into its own file.
    TISOSaveForm(NeritISOControl& document, std::optional<QString> target,
                 QWidget* parent = nullptr);

    // Runs the save to its end; the outcome of the save, kCancelled after Cancel.
    Outcome Run();

  private:
    NeritISOControl& document_;
    std::optional<QString> target_;
    QLabel* nameLabel_;
};

}  // namespace nerit::ui
