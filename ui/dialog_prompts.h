// UserPrompts through Qt's message boxes and file dialogs.
#pragma once

#include "ui/user_prompts.h"

namespace nerit::ui {

// Each prompt is modal and returns only once the user has answered it.
class DialogPrompts : public UserPrompts {
  public:
    // Yes or No as clicked; anything else, such as Escape, is Cancel.
    Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void ShowInformation(QWidget* parent, const QString& caption, const QString& text) override;
    std::optional<QString> ChooseFileToOpen(QWidget* parent, const FileChoice& choice) override;
    // Every file accepted, or an empty list when cancelled.
    QStringList ChooseFilesToOpen(QWidget* parent, const FileChoice& choice) override;
    std::optional<QString> ChooseFolder(QWidget* parent, const QString& title) override;
    // With confirmOverwrite set, the dialog asks before it replaces an existing file.
    std::optional<QString> ChooseFileToSave(QWidget* parent, const FileChoice& choice,
                                            bool confirmOverwrite) override;
};

}  // namespace nerit::ui
