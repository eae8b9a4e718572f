// UserPrompts answered by the test: questions get the queued answers (Cancel when none is
// left), file choosers the queued names (none: cancelled), and everything asked is kept.
#pragma once

#include <QStringList>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "ui/user_prompts.h"

namespace nerit::ui::test {

class FakePrompts : public UserPrompts {
  public:
    Answer AskYesNoCancel(QWidget*, const QString& caption, const QString& text) override {
        questions << caption + ": " + text;
        return Take(answers, Answer::kCancel);
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowInformation(QWidget*, const QString& caption, const QString& text) override {
        notices << caption + ": " + text;
    }
    std::optional<QString> ChooseFileToOpen(QWidget*, const FileChoice& choice) override {
        choosers << choice.title;
        fileChoices.push_back(choice);
        return Take(files, std::optional<QString>());
    }
    std::optional<QString> ChooseFileToSave(QWidget*, const FileChoice& choice, bool) override {
        choosers << choice.title;
        fileChoices.push_back(choice);
        return Take(files, std::optional<QString>());
    }
    QStringList ChooseFilesToOpen(QWidget*, const FileChoice& choice) override {
        choosers << choice.title;
        return Take(fileLists, QStringList());
    }
    std::optional<QString> ChooseFolder(QWidget*, const QString& title) override {
        choosers << title;
        return Take(files, std::optional<QString>());
    }

    std::deque<Answer> answers;
    // Answers file and folder choosers.
    std::deque<std::optional<QString>> files;
    std::deque<QStringList> fileLists;
    QStringList questions;
    QStringList errors;
    // "Caption: text" of each notice.
    QStringList notices;
    QStringList choosers;
    std::vector<FileChoice> fileChoices;

  private:
    template <typename T>
    static T Take(std::deque<T>& queue, T none) {
        if (!queue.empty()) {
            none = std::move(queue.front());
            queue.pop_front();
        }
        return none;
    }
};

}  // namespace nerit::ui::test
