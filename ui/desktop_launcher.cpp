#include "ui/desktop_launcher.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include "ui/desktop_opener.h"
#include "ui/text_viewer.h"

namespace nerit::ui {

namespace {

// Graphical editors of the common desktops, the first found on PATH taken. A terminal editor
// ($EDITOR, $VISUAL) is no use without a terminal to run in.
const char* const kKnownEditors[] = {"gnome-text-editor", "gedit", "kate", "kwrite",
                                     "mousepad",          "pluma", "xed",  "featherpad",
                                     "leafpad",           "geany"};

// The command of a desktop entry's Exec line with its field codes replaced: the file for %f,
// %F, %u and %U, nothing for the others. Empty for an entry that runs in a terminal, as vim's
// does: there is no terminal to run it in.
QStringList ExecCommand(const QString& desktopFile, const QString& path) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream lines(&file);
    bool inEntry = false;
    QString exec;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith('[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
        } else if (inEntry && line == QStringLiteral("Terminal=true")) {
            return {};
        } else if (inEntry && line.startsWith(QStringLiteral("Exec="))) {
            exec = line.mid(5);
        }
    }
    static const QRegularExpression kFileCode(QStringLiteral("^%[fFuU]$"));
    QStringList command;
    for (const QString& word : QProcess::splitCommand(exec)) {
        if (kFileCode.match(word).hasMatch()) {
            command << path;
        } else if (!word.startsWith('%')) {
            command << word;
        }
    }
    if (!command.isEmpty() && !command.contains(path)) {
        command << path;
    }
    return command;
}

// The program the desktop names for plain text, when it is a graphical one found here.
QStringList PlainTextHandler(const QString& path) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty()) {
        return {};
    }
    QProcess process;
    process.start(
        query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QString entry = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    const QString desktopFile =
        entry.isEmpty() ? QString()
                        : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    const QStringList command =
        desktopFile.isEmpty() ? QStringList() : ExecCommand(desktopFile, path);
    if (command.isEmpty() || QStandardPaths::findExecutable(command.constFirst()).isEmpty()) {
        return {};
    }
    return command;
}

}  // namespace

QStringList TextEditorCommand(const QString& path) {
    if (QStringList handler = PlainTextHandler(path); !handler.isEmpty()) {
        return handler;
    }
    for (const char* editor : kKnownEditors) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(editor));
        if (!program.isEmpty()) {
            return {program, path};
        }
    }
    return {};
}

void SystemLauncher::OpenWithDefault(const QString& path) {
    OpenOnDesktop(prompts_, window_, QUrl::fromLocalFile(path));
}

void SystemLauncher::OpenInTextEditor(const QString& path) {
    const QStringList command = TextEditorCommand(path);
    if (!command.isEmpty() && QProcess::startDetached(command.constFirst(), command.mid(1))) {
        return;
    }
    (new TextViewer(path, window_))->show();
}

}  // namespace nerit::ui
