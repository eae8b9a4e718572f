// The text of the "ERROR" box for an outcome, as every window of the program shows it: the
// result code's message with the cause on the next line, or the cause alone where it replaces
// the message.
#pragma once

#include <QString>

#include "core/outcome.h"

namespace nerit::ui {

QString ResultErrorText(const Outcome& outcome);

}  // namespace nerit::ui
