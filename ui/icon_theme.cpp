#include "ui/icon_theme.h"

#include <QIcon>

namespace nerit::ui {

void UseIconThemeFallback() {
    const QString theme = QStringLiteral("Adwaita");
    // "hicolor" is what Qt names when it found no theme: it holds application icons only.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
        QIcon::setThemeName(theme);
    }
    QIcon::setFallbackThemeName(theme);
}

}  // namespace nerit::ui
