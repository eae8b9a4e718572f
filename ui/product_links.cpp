/*
 * Builds the About menu's targets: the home page, a mail link with a preset subject, and the path
 * of the user guide.
 */
#include "ui/product_links.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrlQuery>

namespace nerit::ui {

QUrl HomePageUrl() {
    return QUrl(QStringLiteral("https://neritiso.org/"));
}

QUrl SupportMailUrl() {
    QUrl mail(QStringLiteral("mailto:support@neritiso.org"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("I need help for NeritISO!!!"));
    mail.setQuery(query);
    return mail;
}

QString UserGuidePath() {
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/neritiso/guide/index.html");
    // Looks beside the executable first, as an installed layout places the guide;
    // canonicalFilePath removes the '..' step.
    if (QFileInfo::exists(installed)) {
        return QFileInfo(installed).canonicalFilePath();
    }
    // Falls back to the source-tree path fixed at build time by NERIT_SOURCE_GUIDE.
    return QStringLiteral(NERIT_SOURCE_GUIDE);
}

}  // namespace nerit::ui
