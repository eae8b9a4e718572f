// Pictures of what a command opens and waits on (a modal dialog, a menu's exec): a timer
// takes the picture once the widget is up and ready, then closes it, so the command returns.
#pragma once

#include <QPixmap>
#include <functional>

class QWidget;

namespace nerit::app {

struct GrabSteps {
    // Whether the widget shows what the picture needs; it may fill the widget in first.
    // None: at once.
    std::function<bool(QWidget&)> ready;
    // Ends the widget once its picture is taken. None: a dialog is rejected, anything else
    // closed.
    std::function<void(QWidget&)> close;
};

// The picture of the popup or modal dialog open() shows; a null picture when none came up
// ready within a few seconds.
QPixmap GrabWhileOpen(const std::function<void()>& open, const GrabSteps& steps = {});

// Turns the event loop until done() holds, for a few seconds at most; whether it held.
bool WaitUntil(const std::function<bool()>& done);

}  // namespace nerit::app
