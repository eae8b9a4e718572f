#include "ui/type_names.h"

#include <QFileIconProvider>

namespace nerit::ui {

namespace {

// Names that share everything from their first '.' on are typed alike; a name without one
// may match a whole-name pattern (Makefile, README), so it stands for itself.
QString KindKey(const QString& name) {
    const qsizetype dot = name.indexOf('.');
    return dot < 0 ? name.toLower() : name.mid(dot).toLower();
}

}  // namespace

const TypeInfo& TypeNames::ForFileName(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QString key = KindKey(text);
    const auto found = known_.constFind(key);
    if (found != known_.constEnd()) {
        return *found;
    }
    const QMimeType type = database_.mimeTypeForFile(text, QMimeDatabase::MatchExtension);
    TypeInfo info;
    info.name = type.isValid() ? type.comment() : QString();
    info.icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (info.icon.isNull()) {
        info.icon = QFileIconProvider().icon(QFileIconProvider::File);
    }
    return *known_.insert(key, info);
}

}  // namespace nerit::ui
