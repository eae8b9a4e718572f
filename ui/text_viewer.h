// The built-in read-only text viewer, for a machine without a graphical text editor.
#pragma once

#include <QDialog>

namespace nerit::ui {

class TextViewer : public QDialog {
    Q_OBJECT

  public:
    // Shows the start of the file, as much as a viewer sensibly holds.
    TextViewer(const QString& path, QWidget* parent = nullptr);
};

}  // namespace nerit::ui
