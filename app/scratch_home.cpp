/*
 * The constructor makes a uniquely named temporary folder with a "home" folder inside it, holding
 * three folders and five small text files, two of them directly in home and three inside the
 * folders. A file that fails to open is skipped without error. EntryCount derives the home
 * folder's entry count from the same tables, so it always agrees with what was asked for.
 */
#include "app/scratch_home.h"

#include <QDir>
#include <QFile>
#include <iterator>

namespace nerit::app {

namespace {

const char* const kFolders[] = {"Documents", "Music", "Pictures"};

struct PlainFile {
    const char* name;
    const char* text;
};

const PlainFile kFiles[] = {
    {"notes.txt", "Burn the holiday pictures on Friday.\n"},
    {"shopping list.txt", "Blank DVDs\nCD sleeves\n"},
    {"Documents/letter.txt", "Dear Ann,\n"},
    {"Music/playlist.m3u", "Evening.mp3\n"},
    {"Pictures/captions.txt", "Beach, boat trip, sunset.\n"},
};

}  // namespace

ScratchHome::ScratchHome() : root_(QDir::temp().filePath(QStringLiteral("NeritISO-guide-XXXXXX"))) {
    // When the temporary folder could not be made, nothing is created; Valid() reports it.
    if (!root_.isValid()) {
        return;
    }
    QDir home(Root());
    home.mkdir(QStringLiteral("home"));
    home.cd(QStringLiteral("home"));
    for (const char* folder : kFolders) {
        home.mkdir(QString::fromLatin1(folder));
    }
    for (const PlainFile& file : kFiles) {
        QFile out(home.filePath(QString::fromLatin1(file.name)));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(file.text);
        }
    }
}

QString ScratchHome::Home() const {
    return QDir(Root()).filePath(QStringLiteral("home"));
}

int ScratchHome::EntryCount() {
    int entries = static_cast<int>(std::size(kFolders));
    for (const PlainFile& file : kFiles) {
        // Only names without '/' lie directly in home: 3 folders plus notes.txt and shopping
        // list.txt gives 5.
        entries += QString::fromLatin1(file.name).contains('/') ? 0 : 1;
    }
    return entries;
}

}  // namespace nerit::app
