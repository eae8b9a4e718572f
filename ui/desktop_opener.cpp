/*
 * Hands a url to the desktop's default program. When QDesktopServices::openUrl reports failure, it
 * shows an error box that names where the url points.
 */
#include "ui/desktop_opener.h"

#include <QDesktopServices>

#include "ui/user_prompts.h"

namespace nerit::ui {

QString NoLauncherText(const QUrl& url) {
    // A local file shows as its path; any other url shows in its display form.
    const QString where = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    return QStringLiteral("No program could be started to open it on this desktop. It is at:\n%1")
        .arg(where);
}

void OpenOnDesktop(UserPrompts& prompts, QWidget* parent, const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        prompts.ShowError(parent, NoLauncherText(url));
    }
}

}  // namespace nerit::ui
