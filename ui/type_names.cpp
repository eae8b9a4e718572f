#include "ui/type_names.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QStyle>

#include "core/nerit_iso_node_object.h"

namespace nerit::ui {

namespace {

// Names that share everything from their first '.' on are typed alike; a name without one
// may match a whole-name pattern (Makefile, README), so it stands for itself.
QString KindKey(const QString& name) {
    const qsizetype dot = name.indexOf('.');
    return dot < 0 ? name.toLower() : name.mid(dot).toLower();
}

// The desktop's own type for an entry of this kind (mode & S_IFMT) that is not a file, as file
// managers name it; empty for a file, which is typed by its name.
QString SpecialMimeName(std::uint32_t kind) {
    switch (kind) {
        case S_IFLNK:
            return QStringLiteral("inode/symlink");
        case S_IFCHR:
            return QStringLiteral("inode/chardevice");
        case S_IFBLK:
            return QStringLiteral("inode/blockdevice");
        case S_IFIFO:
            return QStringLiteral("inode/fifo");
        case S_IFSOCK:
            return QStringLiteral("inode/socket");
        default:
            return {};
    }
}

TypeInfo InfoOf(const QMimeType& type) {
    TypeInfo info;
    info.name = type.isValid() ? type.comment() : QString();
    info.icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (info.icon.isNull()) {
        info.icon = QFileIconProvider().icon(QFileIconProvider::File);
    }
    return info;
}

}  // namespace

TypeNames::TypeNames()
    : directory_{QStringLiteral("Directory"),
                 QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)} {}

const TypeInfo& TypeNames::ForEntry(const NeritISONodeObject& entry) {
    if (entry.IsDirectory()) {
        return directory_;
    }
    const std::uint32_t kind = entry.Posix().mode & S_IFMT;
    const QString mimeName = SpecialMimeName(kind);
    if (mimeName.isEmpty()) {
        return ForFileName(entry.Name());
    }
    const auto found = special_.constFind(kind);
    if (found != special_.constEnd()) {
        return *found;
    }
    return *special_.insert(kind, InfoOf(database_.mimeTypeForName(mimeName)));
}

const TypeInfo& TypeNames::ForFileName(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QString key = KindKey(text);
    const auto found = known_.constFind(key);
    if (found != known_.constEnd()) {
        return *found;
    }
    return *known_.insert(key,
                          InfoOf(database_.mimeTypeForFile(text, QMimeDatabase::MatchExtension)));
}

}  // namespace nerit::ui
