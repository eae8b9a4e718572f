// Drives the window's own dialogs as a user would: a test names a dialog by its object name
// and what to do in it, which runs once the dialog is up (fill in its fields, press a button);
// JobCanceller presses Cancel in every job dialog at the job's first report, and holds the job
// until the press is made, so every job is cancelled part-way.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTest>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <utility>

#include "ui/job_progress_dialog.h"

namespace nerit::ui::test {

inline void Press(QWidget& dialog, const char* button) {
    auto* found = dialog.findChild<QAbstractButton*>(QString::fromLatin1(button));
    QVERIFY2(found != nullptr, button);
    QTest::mouseClick(found, Qt::LeftButton);
}

class DialogDriver : public QObject {
  public:
    using Action = std::function<void(QWidget& dialog)>;

    DialogDriver() { qApp->installEventFilter(this); }
    ~DialogDriver() override { qApp->removeEventFilter(this); }

    std::map<QString, Action> actions;
    // The caption of every dialog the actions ran in, in order.
    QStringList captions;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) {
            return false;
        }
        const auto found = actions.find(watched->objectName());
        if (found != actions.end()) {
            auto* dialog = static_cast<QWidget*>(watched);
            captions << dialog->windowTitle();
            QMetaObject::invokeMethod(
                dialog, [dialog, action = found->second] { action(*dialog); },
                Qt::QueuedConnection);
        }
        return false;
    }
};

// Presses the Cancel button of every job dialog (saves included) as soon as its job reports
// progress for the first time. The job waits on its thread until the press is made, so it goes
// on only once the cancel is in, and every job is cancelled part-way.
class JobCanceller : public QObject {
  public:
    JobCanceller() { qApp->installEventFilter(this); }
    ~JobCanceller() override { qApp->removeEventFilter(this); }

    int presses = 0;
    // Whether Cancel was enabled when pressed, and disabled at once afterwards.
    bool offeredWhenPressed = true;
    bool withdrawnAfterPress = true;

  protected:
    // A dialog's job starts as it is shown, after the filters had the event: the connections
    // are in place before the first report. The press goes through Qt's queue as the dialog's
    // own progress does; the job waits for it on a promise, which thread checkers can see.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<JobProgressDialog*>(watched);
        if (dialog == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        const auto pressed = std::make_shared<std::promise<void>>();
        connect(
            dialog, &JobProgressDialog::ProgressPosted, dialog,
            [this, dialog, pressed, first = std::make_shared<bool>(true)] {
                if (std::exchange(*first, false)) {
                    PressCancel(*dialog);
                    pressed->set_value();
                }
            },
            Qt::QueuedConnection);
        connect(
            dialog, &JobProgressDialog::ProgressPosted, dialog,
            [released = pressed->get_future().share(), first = std::make_shared<bool>(true)] {
                if (std::exchange(*first, false)) {
                    released.wait();
                }
            },
            Qt::DirectConnection);
        return false;
    }

  private:
    void PressCancel(QWidget& dialog) {
        ++presses;
        auto* button = dialog.findChild<QWidget*>(QStringLiteral("CancelBitBtn"));
        QVERIFY(button != nullptr);
        offeredWhenPressed = offeredWhenPressed && button->isEnabled();
        QTest::mouseClick(button, Qt::LeftButton);
        withdrawnAfterPress = withdrawnAfterPress && !button->isEnabled();
    }
};

}  // namespace nerit::ui::test
