// The wait cursor over the whole application for as long as a command that may take a moment
// runs, given back however the command ends.
#pragma once

#include <QApplication>

namespace nerit::ui {

class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace nerit::ui
