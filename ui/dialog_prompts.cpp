/*
 * Answers the UserPrompts questions with modal Qt message boxes and file dialogs. Each file choice
 * builds one QFileDialog from the FileChoice's title, filter and default suffix, sets the mode for
 * opening one file, opening several or saving, runs it with exec and deletes it afterwards. A
 * folder is chosen through Qt's static directory dialog instead.
 */
#include "ui/dialog_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace nerit::ui {

namespace {

QFileDialog* MakeFileDialog(QWidget* parent, const FileChoice& choice) {
    auto* dialog = new QFileDialog(parent, choice.title);
    // The dialog must outlive its closing, because selectedFiles is read after exec returns;
    // RunFileDialog and ChooseFilesToOpen delete it themselves.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setNameFilter(choice.filter);
    dialog->setDefaultSuffix(choice.defaultSuffix);
    return dialog;
}

std::optional<QString> RunFileDialog(QFileDialog* dialog) {
    std::optional<QString> chosen;
    // Gives none when the dialog is rejected, or when it is accepted but names no file; otherwise
    // the first selected path.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().constFirst();
    }
    delete dialog;
    return chosen;
}

}  // namespace

Answer DialogPrompts::AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) {
    switch (QMessageBox::question(parent, caption, text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return Answer::kYes;
        case QMessageBox::No:
            return Answer::kNo;
        // Any other result, Cancel included, counts as kCancel.
        default:
            return Answer::kCancel;
    }
}

void DialogPrompts::ShowError(QWidget* parent, const QString& text) {
    // An error is an information box with the caption ERROR, without an icon.
    ShowInformation(parent, QStringLiteral("ERROR"), text);
}

void DialogPrompts::ShowInformation(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> DialogPrompts::ChooseFileToOpen(QWidget* parent, const FileChoice& choice) {
    QFileDialog* dialog = MakeFileDialog(parent, choice);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return RunFileDialog(dialog);
}

QStringList DialogPrompts::ChooseFilesToOpen(QWidget* parent, const FileChoice& choice) {
    QFileDialog* dialog = MakeFileDialog(parent, choice);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList chosen =
        dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    delete dialog;
    return chosen;
}

std::optional<QString> DialogPrompts::ChooseFolder(QWidget* parent, const QString& title) {
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, QString());
    // The static dialog returns an empty string when cancelled, which becomes none.
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

std::optional<QString> DialogPrompts::ChooseFileToSave(QWidget* parent, const FileChoice& choice,
                                                       bool confirmOverwrite) {
    QFileDialog* dialog = MakeFileDialog(parent, choice);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The option is the inverse of the flag: confirmOverwrite true clears DontConfirmOverwrite, so
    // Qt asks before an existing file is replaced.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    return RunFileDialog(dialog);
}

}  // namespace nerit::ui
