#include "ui/icon_theme.h"

#include <QIcon>
#include <QStandardPaths>

namespace nerit::ui {

void UseIconThemeFallback() {
    // Without a desktop's platform theme Qt looks in its resources only, not where the
    // system's themes are.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder)) {
            paths << folder;
        }
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QStringLiteral("Adwaita");
    // "hicolor" is what Qt names when it found no theme: it holds application icons only.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
        QIcon::setThemeName(theme);
    }
    QIcon::setFallbackThemeName(theme);
}

}  // namespace nerit::ui
