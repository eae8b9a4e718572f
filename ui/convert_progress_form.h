// The convert progress dialog (TISOConvertProgressForm): runs one conversion (ISO to BIN, to
// ISO, or a floppy disk into a boot image) with its gauge and Cancel, which stops the work
// after the unit in hand.
#pragma once

#include "ui/job_progress_dialog.h"

namespace nerit::ui {

class TISOConvertProgressForm : public JobProgressDialog {
    Q_OBJECT

  public:
    explicit TISOConvertProgressForm(QWidget* parent = nullptr);
};

}  // namespace nerit::ui
