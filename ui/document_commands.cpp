/*
 * Carries out the commands that replace or store the host's document. Each replacing command first
 * runs QuerySave, which may save through the save dialog, then creates or opens a new
 * NeritISOControl and hands it to the host with SetDocument. A failure goes to ShowResultError and
 * leaves the held document in place. A save always runs the save dialog on the held document and
 * then opens the written file again as a fresh document. Files opened through the dialog or saved
 * under a new name go into recent_, and the host is told so that it can rebuild its Reopen
 * submenu.
 */
#include "ui/document_commands.h"

#include <QApplication>
#include <QCursor>

#include "core/nerit_iso_control.h"
#include "drive/drive_sector_source.h"
#include "ui/document_host.h"
#include "ui/file_filters.h"
#include "ui/iso_save_form.h"
#include "ui/wait_cursor.h"

namespace nerit::ui {

namespace {

// The Open dialog lists image files and all files, with iso as the default suffix.
FileChoice OpenImageChoice() {
    return {QStringLiteral("Open"), QStringLiteral("iso"),
            FilterList({ImageFilesFilter(), AllFilesFilter()})};
}

FileChoice SaveImageChoice() {
    return {QStringLiteral("Save ISO File"), QStringLiteral("iso"), IsoFilesFilter()};
}

}  // namespace

std::unique_ptr<NeritISOControl> DocumentCommands::OpenDocument(const QString& fileName,
                                                                Outcome& result) {
    // The wait cursor stays up for the whole open, drive reads included.
    const WaitCursor waiting;
    auto document = std::make_unique<NeritISOControl>();
    const std::string path = fileName.toStdString();
    // A path that is not a drive opens as an image file. A drive opens through its sector source
    // with an empty name, which leaves the document untitled.
    if (!drive::IsDrivePath(path)) {
        result = document->Open(path);
    } else if (std::string cause; auto disc = drive::OpenDriveSource(path, cause)) {
        result = document->Open(std::move(disc), std::string());
    } else {
        // The drive source's own failure text becomes the cause.
        result = {ResultCode::kCannotOpenFile, cause};
    }
    // On failure the caller gets null and learns why only from result.
    if (!result.Ok()) {
        document.reset();
    }
    return document;
}

void DocumentCommands::AddToReopen(const QString& fileName) {
    recent_.Add(fileName);
    host_.ReopenListChanged();
}

std::optional<QString> DocumentCommands::ChooseImageToSave() {
    return host_.Prompts().ChooseFileToSave(host_.Window(), SaveImageChoice(), true);
}

Outcome DocumentCommands::RunSaveDialog(const std::optional<QString>& target) {
    TISOSaveForm dialog(host_.Document(), target, host_.Window());
    const Outcome saved = dialog.Run();
    // A save that kept parts of the image it could not update tells which.
    if (saved.Ok() && !saved.cause.empty()) {
        host_.Prompts().ShowInformation(host_.Window(), QStringLiteral("Saved"),
                                        QString::fromStdString(saved.cause));
    }
    return saved;
}

Answer DocumentCommands::QuerySave() {
    NeritISOControl& document = host_.Document();
    // An unmodified document counts as saved: kYes, without a question.
    if (!document.Modified()) {
        return Answer::kYes;
    }
    const QString text = document.FileName().empty()
                             ? QStringLiteral("Do you want to save new image file?")
                             : QStringLiteral("Do you want to save %1?")
                                   .arg(QString::fromStdString(document.FileName()));
    const Answer answer =
        host_.Prompts().AskYesNoCancel(host_.Window(), QStringLiteral("Query"), text);
    // No goes back as it is, meaning the changes are dropped with the document; Cancel goes back
    // as well.
    if (answer != Answer::kYes) {
        return answer;
    }
    std::optional<QString> target;
    // An untitled document has no file to write to, so a name is asked for first; cancelling that
    // dialog cancels the whole query.
    if (document.IsUntitled()) {
        target = ChooseImageToSave();
        if (!target) {
            return Answer::kCancel;
        }
    }
    const Outcome saved = RunSaveDialog(target);
    if (saved.Cancelled()) {
        // The changes are neither saved nor to be dropped: back to the image.
        return Answer::kCancel;
    }
    if (!saved.Ok()) {
        // A save that failed is shown, and the answer is still kYes.
        host_.ShowResultError(saved);
    }
    return Answer::kYes;
}

void DocumentCommands::New() {
    // Both kYes and kNo go on to replace the document.
    if (QuerySave() == Answer::kCancel) {
        return;
    }
    auto document = std::make_unique<NeritISOControl>();
    document->New();
    host_.SetDocument(std::move(document));
}

void DocumentCommands::Open() {
    const std::optional<QString> chosen =
        host_.Prompts().ChooseFileToOpen(host_.Window(), OpenImageChoice());
    if (chosen) {
        // A file chosen in the dialog is remembered in the Reopen list.
        OpenAfterQuery(*chosen, true);
    }
}

void DocumentCommands::OpenAfterQuery(const QString& fileName, bool remember) {
    if (QuerySave() == Answer::kCancel) {
        return;
    }
    Outcome result;
    if (auto document = OpenDocument(fileName, result)) {
        if (remember) {
            AddToReopen(fileName);
        }
        // Adding to the list comes before SetDocument, and only after the open succeeded, so a
        // file that failed to open is never listed.
        host_.SetDocument(std::move(document));
    } else {
        host_.ShowResultError(result);
    }
}

std::unique_ptr<NeritISOControl> DocumentCommands::SaveAndReopen(
    const std::optional<QString>& target, const QString& fileName) {
    if (const Outcome saved = RunSaveDialog(target); !saved.Ok()) {
        if (!saved.Cancelled()) {
            // A cancelled save stays silent; any other failure is shown.
            host_.ShowResultError(saved);
        }
        return nullptr;
    }
    // A saved file that cannot be opened again leaves the held document, without a message.
    Outcome reopened;
    return OpenDocument(fileName, reopened);
}

void DocumentCommands::Save() {
    NeritISOControl& held = host_.Document();
    // With nothing modified, nothing is written or reopened.
    if (!held.Modified()) {
        return;
    }
    std::optional<QString> target;
    if (held.IsUntitled()) {
        target = ChooseImageToSave();
        if (!target) {
            return;
        }
    }
    // An untitled document reopens from the chosen target, a titled one from its own file name.
    // For example, a modified a.iso has no target: the dialog writes over it, and a.iso is opened
    // again.
    if (auto document =
            SaveAndReopen(target, target ? *target : QString::fromStdString(held.FileName()))) {
        host_.SetDocument(std::move(document));
    }
}

void DocumentCommands::SaveAs() {
    const std::optional<QString> target = ChooseImageToSave();
    if (!target) {
        return;
    }
    if (auto document = SaveAndReopen(target, *target)) {
        // Only Save As adds to the list; a plain Save leaves the list as it is.
        AddToReopen(*target);
        host_.SetDocument(std::move(document));
    }
}

void DocumentCommands::Reopen(const QString& fileName) {
    // An entry taken from the Reopen list is not added to it again.
    OpenAfterQuery(fileName, false);
}

void DocumentCommands::OpenFile(const QString& fileName) {
    OpenAfterQuery(fileName, true);
}

}  // namespace nerit::ui
