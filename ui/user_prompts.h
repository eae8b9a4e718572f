// The questions the window puts to the user (message boxes and file choosers), behind one
// interface so that tests can answer them and a real session asks through Qt dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace nerit::ui {

enum class Answer { kYes, kNo, kCancel };

// A file chooser as the window describes it; filter is Qt's, built by ui/file_filters.h:
// "Description (*.a *.b)", several joined with ";;".
struct FileChoice {
    QString title;
    QString defaultSuffix;
    QString filter;
};

class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    // A question box with a question icon and the buttons Yes, No and Cancel.
    virtual Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The "ERROR" box: OK only, no icon.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A notice with an OK button and no icon, under caption.
    virtual void ShowInformation(QWidget* parent, const QString& caption, const QString& text) = 0;
    virtual std::optional<QString> ChooseFileToOpen(QWidget* parent, const FileChoice& choice) = 0;
    // Several existing files at once, in the order the chooser gives them; none: cancelled.
    virtual QStringList ChooseFilesToOpen(QWidget* parent, const FileChoice& choice) = 0;
    // An existing folder; none: cancelled.
    virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& title) = 0;
    // Asks before an existing file is replaced when confirmOverwrite is set.
    virtual std::optional<QString> ChooseFileToSave(QWidget* parent, const FileChoice& choice,
                                                    bool confirmOverwrite) = 0;
};

}  // namespace nerit::ui
