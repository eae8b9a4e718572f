// Files on the clipboard in the formats file managers read and write: a URI list, and GNOME's
// copied-files text whose first line says "cut" or "copy" (KDE's cut mark is read and
// written too), so that Cut and Copy here paste in a file manager and the other way round.
#pragma once

#include <QStringList>
#include <optional>

class QMimeData;

namespace nerit::ui {

struct ClipboardFiles {
    QStringList paths;
    bool cut = false;
};

// The clipboard's data for these local paths; the caller hands it to the clipboard.
QMimeData* NewFileClipboardData(const ClipboardFiles& files);

// The local files the data names, cut or copied; none when it names no file at all. A file
// that is not on this machine is left out of paths and counted in remote.
struct ClipboardReading {
    ClipboardFiles files;
    int remote = 0;
};
std::optional<ClipboardReading> ReadFileClipboardData(const QMimeData& data);

}  // namespace nerit::ui
