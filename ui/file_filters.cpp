/*
 * Builds the dialogs' name filters from lists of suffixes: NameFilter turns a description and its
 * suffixes into Qt's "Description (*.a *.b)" form, and FilterList joins several with ";;". The
 * open and burn filters share one suffix list, so both offer the same image kinds.
 */
#include "ui/file_filters.h"

#include <QStringList>
#include <array>
#include <span>

namespace nerit::ui {

namespace {

// Every container kind an image is read from.
constexpr std::array<const char*, 7> kImageSuffixes = {"iso", "bin", "nrg", "cif",
                                                       "vcd", "fcd", "mdf"};

QString NameFilter(const QString& description, std::span<const char* const> suffixes) {
    QStringList patterns;
    for (const char* suffix : suffixes) {
        patterns << QStringLiteral("*.") + QLatin1String(suffix);
    }
    // For example "BIN Image files" with {"bin"} gives "BIN Image files (*.bin)", and two suffixes
    // give "(*.a *.b)".
    return description + QStringLiteral(" (") + patterns.join(' ') + ')';
}

// Lets callers pass a brace list of suffixes; the span views the list's own storage, which lives
// until the end of the call that holds the braces.
QString NameFilter(const QString& description, std::initializer_list<const char*> suffixes) {
    return NameFilter(description, std::span(suffixes.begin(), suffixes.size()));
}

}  // namespace

QString ImageFilesFilter() {
    return NameFilter(QStringLiteral("CD Image files"), kImageSuffixes);
}

QString BurnImageFilter() {
    return FilterList(
        {NameFilter(QStringLiteral("Win ISO Files"), kImageSuffixes), AllFilesFilter()});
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
