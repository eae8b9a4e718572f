/*
 * Builds the message from the result code and the cause. When causeReplacesMessage is set, only
 * the cause is used, and an empty cause adds nothing.
 */
#include "ui/result_error_text.h"

namespace nerit::ui {

QString ResultErrorText(const Outcome& outcome) {
    QString text = outcome.causeReplacesMessage
                       ? QString()
                       : QString::fromStdString(ResultMessage(outcome.code));
    if (!outcome.cause.empty()) {
        // The newline goes in only when a message comes before the cause.
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                QString::fromStdString(outcome.cause);
    }
    return text;
}

}  // namespace nerit::ui
