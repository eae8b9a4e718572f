// Opening a file, folder or link with the desktop's default program. Where no program can be
// started for it (no launcher on the system), the error box says where it points, so the user
// can open it by hand instead of seeing nothing happen.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace nerit::ui {

class UserPrompts;

void OpenOnDesktop(UserPrompts& prompts, QWidget* parent, const QUrl& url);

// The box's text for a url that nothing opened.
QString NoLauncherText(const QUrl& url);

}  // namespace nerit::ui
