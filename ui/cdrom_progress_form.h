// The progress dialog of a read from CD (TISOCDRomProgressForm): runs the copy of the disc or
// the export of its boot image, as chosen in the "Make ISO From CDRom" dialog, on a worker
// thread; Cancel (or Esc) stops a copy after the chunk in hand.
#pragma once

#include <QString>
#include <optional>

#include "ui/job_progress_dialog.h"

namespace nerit::ui {

class TISOMakeFromCDRomForm;

class TISOCDRomProgressForm : public JobProgressDialog {
    Q_OBJECT

  public:
    // RunJob needs a drive selected in from.
    explicit TISOCDRomProgressForm(const TISOMakeFromCDRomForm& from, QWidget* parent = nullptr);

    // Shows the dialog until the job ends; none when it made its file, else the error box's
    // text: the result's message (a cancel's is "Failed to make ISO!") and the cause.
    std::optional<QString> RunJob();

  protected:
    void reject() override { CancelIfOffered(); }

  private:
    const TISOMakeFromCDRomForm& from_;
};

}  // namespace nerit::ui
