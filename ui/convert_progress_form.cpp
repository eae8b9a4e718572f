/*
 * Only sets the object name and a default title on the shared job progress dialog; callers may
 * retitle it afterwards.
 */
#include "ui/convert_progress_form.h"

namespace nerit::ui {

TISOConvertProgressForm::TISOConvertProgressForm(QWidget* parent) : JobProgressDialog(parent) {
    setObjectName(QStringLiteral("TISOConvertProgressForm"));
    setWindowTitle(QStringLiteral("Convert ..."));
}

}  // namespace nerit::ui
