/*
 * Carries out file work on the real folder the explorer pane shows: new folder, moving the
 * selection to the trash, cut and copy onto the clipboard, paste, and properties. Every command
 * starts from the pane's current folder and selection. A paste reads the clipboard, plans one
 * source and target per path in PlanItem, trashes the targets it is told to replace, and only then
 * runs the copy or move as a job under a progress dialog. New Folder, Paste and Properties are
 * kept as members because they appear both as buttons and in the list's popup menu.
 */
#include "ui/explorer_file_commands.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <cerrno>

#include "ui/document_host.h"
#include "ui/explorer_pane.h"
#include "ui/file_clipboard.h"
#include "ui/job_progress_dialog.h"
#include "ui/properties_dialog.h"
#include "ui/user_prompts.h"
#include "ui/wait_cursor.h"

namespace nerit::ui {

namespace {

const QString kQuery = QStringLiteral("Query");

// Whether a name is used, by a symbolic link that leads nowhere too.
bool Taken(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo::exists follows a link, so a link whose target is gone reports false; isSymLink
    // still counts its name as used.
    return info.exists() || info.isSymLink();
}

// Whether folder is that folder itself or lies inside it.
bool IsInside(const QString& folder, const QString& that) {
    const QString inner = QFileInfo(folder).canonicalFilePath();
    const QString outer = QFileInfo(that).canonicalFilePath();
    // The '/' keeps "/a/bc" from counting as inside "/a/b"; a folder counts as inside itself.
    return inner == outer || inner.startsWith(outer + '/');
}

// The path with the folder shown's path: the pane's own, which has no trailing '/' but at
// the root.
QString Child(const QString& folder, const QString& name) {
    // "/" and "x" give "/x"; "/home" and "x" give "/home/x".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// "report (copy).pdf", then "report (copy 2).pdf", as file managers name a copy made in the
// folder of its original; a folder's or a dot file's name takes the mark at its end.
QString CopyName(const QString& folder, const QFileInfo& source) {
    // "archive.tar.gz" splits into "archive.tar" and ".gz", giving "archive.tar (copy).gz";
    // ".bashrc" has an empty base and becomes ".bashrc (copy)".
    const bool split =
        !source.isDir() && !source.completeBaseName().isEmpty() && !source.suffix().isEmpty();
    const QString stem = split ? source.completeBaseName() : source.fileName();
    const QString suffix = split ? '.' + source.suffix() : QString();
    for (int number = 1;; ++number) {
        const QString mark =
            number == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(number);
        const QString path = Child(folder, stem + mark + suffix);
        if (!Taken(path)) {
            return path;
        }
    }
}

QString FolderFree(const QString& folder) {
    QString path = Child(folder, QStringLiteral("New Folder"));
    // "New Folder" first, then "New Folder 1", "New Folder 2" and so on until a name is free.
    for (int number = 1; Taken(path); ++number) {
        path = Child(folder, QStringLiteral("New Folder %1").arg(number));
    }
    return path;
}

Outcome MovedToTrash(const QString& path) {
    QFile file(path);
    if (file.moveToTrash()) {
        return ResultCode::kSuccess;
    }
    // The path and the reason QFile gives are both put in the message.
    return {ResultCode::kFailed,
            ("Can't move " + path + " to the trash: " + file.errorString()).toStdString()};
}

}  // namespace

// The pane is the parent, so these commands are destroyed with it.
ExplorerFileCommands::ExplorerFileCommands(ExplorerPane& pane, DocumentHost& host)
    : QObject(&pane),
      pane_(pane),
      host_(host),
      newFolder_(
          NewAction("folder-new", QStringLiteral("New Folder"), &ExplorerFileCommands::NewFolder)),
      paste_(NewAction("edit-paste", QStringLiteral("Paste"), &ExplorerFileCommands::Paste)),
      properties_(NewAction("document-properties", QStringLiteral("Properties"),
                            &ExplorerFileCommands::ShowProperties)) {
    pane_.AddFileButtons(
        {newFolder_,
         NewAction("edit-delete", QStringLiteral("Delete the current selected file."),
                   &ExplorerFileCommands::DeleteSelection),
         NewAction("edit-cut", QStringLiteral("Cut"), &ExplorerFileCommands::CutSelection),
         NewAction("edit-copy", QStringLiteral("Copy"), &ExplorerFileCommands::CopySelection),
         paste_});
    // The pane emits this each time it builds the list's popup menu, so every menu it builds gets
    // these entries.
    connect(&pane_, &ExplorerPane::listMenuBuilt, this,
            [this](QMenu* menu) { AddToListMenu(*menu); });
}

QAction* ExplorerFileCommands::NewAction(const char* icon, const QString& text,
                                         void (ExplorerFileCommands::*slot)()) {
    auto* action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), text, this);
    // The status tip repeats the text, so the status bar shows it when the pointer is over the
    // action.
    action->setStatusTip(text);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

// After Refresh: Paste, New ▸ New Folder and Properties, each between separators.
void ExplorerFileCommands::AddToListMenu(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(paste_);
    menu.addSeparator();
    menu.addMenu(QStringLiteral("New"))->addAction(newFolder_);
    menu.addSeparator();
    menu.addAction(properties_);
}

void ExplorerFileCommands::NewFolder() {
    const QString path = FolderFree(pane_.CurrentFolder());
    // errno is read straight after the failed call, before anything can change it.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        host_.ShowResultError(
            {ResultCode::kFailed, PathCause("Can't create", path.toStdString(), errno)});
        return;
    }
    // The new folder's name opens for editing at once.
    pane_.EditName(path);
}

void ExplorerFileCommands::DeleteSelection() {
    const QStringList paths = pane_.SelectedPaths();
    if (paths.isEmpty()) {
        return;
    }
    const QString question =
        paths.size() == 1
            ? QStringLiteral("Move \"%1\" to the trash?").arg(QFileInfo(paths.front()).fileName())
            : QStringLiteral("Move %1 items to the trash?").arg(paths.size());
    // No and Cancel both leave the files where they are.
    if (host_.Prompts().AskYesNoCancel(host_.Window(), kQuery, question) != Answer::kYes) {
        return;
    }
    const WaitCursor wait;
    // The first failure stops the rest; paths already moved stay in the trash.
    for (const QString& path : paths) {
        if (const Outcome outcome = MovedToTrash(path); !outcome.Ok()) {
            host_.ShowResultError(outcome);
            return;
        }
    }
}

void ExplorerFileCommands::CutSelection() {
    PutOnClipboard(true);
}

void ExplorerFileCommands::CopySelection() {
    PutOnClipboard(false);
}

void ExplorerFileCommands::PutOnClipboard(bool cut) {
    const QStringList paths = pane_.SelectedPaths();
    // With nothing selected the clipboard keeps what it had.
    if (!paths.isEmpty()) {
        QApplication::clipboard()->setMimeData(NewFileClipboardData({paths, cut}));
    }
}

void ExplorerFileCommands::Paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const std::optional<ClipboardReading> reading =
        data != nullptr ? ReadFileClipboardData(*data) : std::nullopt;
    if (!reading) {
        return;
    }
    // A single remote item refuses the whole paste.
    if (reading->remote > 0) {
        host_.ShowResultError(
            WithOwnMessage(ResultCode::kFailed, "Only files on this computer can be pasted here."));
        return;
    }
    const bool cut = reading->files.cut;
    const std::optional<std::vector<PasteItem>> items = PlanPaste(reading->files.paths, cut);
    // A nullopt plan means the user or an error stopped it; an empty plan means every item was
    // skipped.
    if (!items || items->empty()) {
        return;
    }
    JobProgressDialog dialog(host_.Window());
    dialog.setWindowTitle(cut ? QStringLiteral("Moving") : QStringLiteral("Copying"));
    const Outcome outcome =
        dialog.Run([items = *items, cut](const Job& job) { return RunFilePaste(items, cut, job); });
    // What was cut is where it was pasted now: a second paste has nothing left to move.
    if (cut && outcome.Ok()) {
        QApplication::clipboard()->clear();
    }
    if (!outcome.Ok() && !outcome.Cancelled()) {
        host_.ShowResultError(outcome);
    }
}

std::optional<std::vector<PasteItem>> ExplorerFileCommands::PlanPaste(const QStringList& paths,
                                                                      bool cut) {
    std::vector<PasteItem> items;
    // Existing targets are only collected here; they are trashed after the loop.
    QStringList replaced;
    for (const QString& path : paths) {
        bool cancelled = false;
        std::optional<PasteItem> item = PlanItem(path, cut, cancelled);
        // Cancel on any one item drops the whole paste, including items already planned.
        if (cancelled) {
            return std::nullopt;
        }
        if (item) {
            if (Taken(QString::fromStdString(item->target))) {
                replaced << QString::fromStdString(item->target);
            }
            items.push_back(std::move(*item));
        }
    }
    // Only once every question is answered, so that Cancel leaves everything as it was.
    for (const QString& path : replaced) {
        if (const Outcome outcome = MovedToTrash(path); !outcome.Ok()) {
            host_.ShowResultError(outcome);
            return std::nullopt;
        }
    }
    return items;
}

std::optional<PasteItem> ExplorerFileCommands::PlanItem(const QString& path, bool cut,
                                                        bool& cancelled) {
    // Every item is planned against the folder shown now.
    const QString folder = pane_.CurrentFolder();
    const QFileInfo source(path);
    if (!Taken(path)) {
        host_.ShowResultError(
            {ResultCode::kFailed, PathCause("Can't find", path.toStdString(), ENOENT)});
        cancelled = true;
        return std::nullopt;
    }
    // A folder pasted into itself or into one of its subfolders stops the paste; a link to a
    // folder is left to the check for an existing name further down.
    if (source.isDir() && !source.isSymLink() && IsInside(folder, path)) {
        host_.ShowResultError(WithOwnMessage(
            ResultCode::kFailed,
            (QStringLiteral("%1 can't go into itself.").arg(source.fileName())).toStdString()));
        cancelled = true;
        return std::nullopt;
    }
    QString target = Child(folder, source.fileName());
    // The source's parent folder is compared after symlinks are resolved, so two spellings of one
    // folder count as the same folder.
    if (QFileInfo(source.absolutePath()).canonicalFilePath() ==
        QFileInfo(folder).canonicalFilePath()) {
        // Cut and pasted where it is: nothing to do.
        if (cut) {
            return std::nullopt;
        }
        // A copy into the folder it came from gets a fresh name rather than overwriting itself.
        target = CopyName(folder, source);
    } else if (Taken(target)) {
        // Pasting /a/b/b into /a aims at /a/b, which holds the source itself, so replacing it
        // would trash what is being pasted.
        if (IsInside(path, target)) {
            host_.ShowResultError(WithOwnMessage(
                ResultCode::kFailed,
                QStringLiteral("%1 can't replace the folder it is in.").arg(target).toStdString()));
            cancelled = true;
            return std::nullopt;
        }
        const Answer answer = host_.Prompts().AskYesNoCancel(
            host_.Window(), kQuery,
            QStringLiteral("\"%1\" already exists in %2. Replace it?")
                .arg(source.fileName(), folder));
        // No skips just this item; Cancel also stops the whole paste.
        cancelled = answer == Answer::kCancel;
        if (answer != Answer::kYes) {
            return std::nullopt;
        }
    }
    return PasteItem{path.toStdString(), target.toStdString()};
}

void ExplorerFileCommands::ShowProperties() {
    // The dialog is modal and shows the current folder, not the selection.
    PropertiesDialog dialog(pane_.CurrentFolder(), host_.Window());
    dialog.exec();
}

}  // namespace nerit::ui
