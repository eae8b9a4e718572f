/*
 * Builds and reads clipboard data for files. NewFileClipboardData writes the same local paths
 * three ways: as a URI list, as GNOME's copied-files text and as KDE's cut mark.
 * ReadFileClipboardData reads the GNOME text first and falls back to the URI list with the KDE
 * mark, then splits the URLs into local paths and a count of remote ones.
 */
#include "ui/file_clipboard.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

namespace nerit::ui {

namespace {

const QString kGnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCutFormat = QStringLiteral("application/x-kde-cutselection");

QList<QUrl> UrlsOf(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

// GNOME's text: "cut" or "copy", then one URL a line.
std::optional<ClipboardFiles> GnomeSelection(const QMimeData& data, QList<QUrl>& urls) {
    // SkipEmptyParts drops the empty piece after a trailing newline; the first line is the verb
    // and the rest are URLs. Text of just "cut" gives a selection with no URLs, which
    // ReadFileClipboardData then turns into none.
    const QStringList lines =
        QString::fromUtf8(data.data(kGnomeFormat)).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        urls << QUrl(lines[i].trimmed());
    }
    return ClipboardFiles{{}, lines.front().trimmed() == QStringLiteral("cut")};
}

}  // namespace

QMimeData* NewFileClipboardData(const ClipboardFiles& files) {
    auto* data = new QMimeData;
    const QList<QUrl> urls = UrlsOf(files.paths);
    data->setUrls(urls);
    QByteArray gnome = files.cut ? "cut" : "copy";
    for (const QUrl& url : urls) {
        gnome += '\n' + url.toEncoded();
    }
    data->setData(kGnomeFormat, gnome);
    data->setData(kKdeCutFormat, files.cut ? "1" : "0");
    return data;
}

std::optional<ClipboardReading> ReadFileClipboardData(const QMimeData& data) {
    QList<QUrl> urls;
    std::optional<ClipboardFiles> files;
    if (data.hasFormat(kGnomeFormat)) {
        files = GnomeSelection(data, urls);
    }
    // Reached when the GNOME format is absent or holds no lines; a KDE mark other than exactly "1"
    // reads as a copy.
    if (!files) {
        urls = data.urls();
        files = ClipboardFiles{{}, data.data(kKdeCutFormat) == "1"};
    }
    ClipboardReading reading{*files, 0};
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            reading.files.paths << url.toLocalFile();
        } else {
            ++reading.remote;
        }
    }
    if (reading.files.paths.isEmpty() && reading.remote == 0) {
        return std::nullopt;
    }
    return reading;
}

}  // namespace nerit::ui
