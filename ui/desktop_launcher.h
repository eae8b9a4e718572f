// Handing a file to the desktop: to the program its type opens with, or to a text editor, the
// one the desktop names for plain text or a known one on PATH, else the built-in read-only
// viewer. Behind an interface, so that tests see what would be started.
#pragma once

#include <QString>

class QWidget;

namespace nerit::ui {

class UserPrompts;

class DesktopLauncher {
  public:
    virtual ~DesktopLauncher() = default;

    virtual void OpenWithDefault(const QString& path) = 0;
    virtual void OpenInTextEditor(const QString& path) = 0;
};

class SystemLauncher : public DesktopLauncher {
  public:
    // The built-in viewer's windows belong to window; prompts say where a file is that no
    // program could be started for.
    SystemLauncher(UserPrompts& prompts, QWidget* window) : prompts_(prompts), window_(window) {}

    void OpenWithDefault(const QString& path) override;
    void OpenInTextEditor(const QString& path) override;

  private:
    UserPrompts& prompts_;
    QWidget* window_;
};

// The command line that opens path in a graphical text editor of this machine: the plain text
// handler the desktop names, else the first known editor on PATH; empty when there is none.
QStringList TextEditorCommand(const QString& path);

}  // namespace nerit::ui
