/*
 * GrabWhileOpen starts a 10 ms timer before calling open(), so the timer ticks inside the event
 * loop that the command's menu or modal dialog runs. Each tick takes the active popup or modal
 * widget, waits for its ready step, grabs it, and closes it so open() returns. WaitUntil instead
 * turns the event loop itself, until its condition holds or 5 seconds pass.
 */
#include "app/open_widget_grab.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace nerit::app {

namespace {

// Long enough for the file system models to list a small folder on a busy machine.
constexpr int kPatienceMilliseconds = 5000;
constexpr int kPollMilliseconds = 10;

QWidget* OpenWidget() {
    // A popup wins over a modal widget, so a menu opened over a dialog is the one taken.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup;
    }
    return QApplication::activeModalWidget();
}

void CloseWidget(QWidget& widget) {
    if (auto* dialog = qobject_cast<QDialog*>(&widget)) {
        dialog->reject();
    } else {
        widget.close();
    }
}

}  // namespace

QPixmap GrabWhileOpen(const std::function<void()>& open, const GrabSteps& steps) {
    QPixmap picture;
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    const QDeadlineTimer deadline(kPatienceMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* widget = OpenWidget();
        if (widget == nullptr || !widget->isVisible()) {
            return;
        }
        // Once the deadline passes, ready is no longer asked: the widget is closed without a
        // picture, so the command still returns.
        if (!deadline.hasExpired() && steps.ready && !steps.ready(*widget)) {
            return;
        }
        poll.stop();
        if (!deadline.hasExpired()) {
            picture = widget->grab();
        }
        (steps.close ? steps.close : CloseWidget)(*widget);
    });
    poll.start();
    open();
    // If open() returns without showing anything, the picture stays null.
    poll.stop();
    return picture;
}

bool WaitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kPatienceMilliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents();
        QThread::msleep(kPollMilliseconds);
    }
    return true;
}

}  // namespace nerit::app
