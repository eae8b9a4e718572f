#include "ui/file_filters.h"

#include <QStringList>

namespace nerit::ui {

namespace {

QString NameFilter(const QString& description, std::initializer_list<const char*> suffixes) {
    QStringList patterns;
    for (const char* suffix : suffixes) {
        patterns << QStringLiteral("*.") + QLatin1String(suffix);
    }
    return description + QStringLiteral(" (") + patterns.join(' ') + ')';
}

}  // namespace

QString ImageFilesFilter() {
    return NameFilter(QStringLiteral("CD Image files"),
                      {"iso", "bin", "nrg", "cif", "vcd", "fcd", "mdf"});
}

QString IsoFilesFilter() {
    return NameFilter(QStringLiteral("ISO Image files"), {"iso"});
}

QString BinFilesFilter() {
    return NameFilter(QStringLiteral("BIN Image files"), {"bin"});
}

QString ConvertibleImagesFilter() {
    return NameFilter(QStringLiteral("Supported CD image files"),
                      {"bin", "nrg", "cif", "vcd", "fcd", "mdf"});
}

QString BootImageFilter() {
    return NameFilter(QStringLiteral("Boot Image files"), {"bif"});
}

QString AllFilesFilter() {
    return QStringLiteral("All Files (*)");
}

QString FilterList(std::initializer_list<QString> filters) {
    return QStringList(filters).join(QStringLiteral(";;"));
}

}  // namespace nerit::ui
