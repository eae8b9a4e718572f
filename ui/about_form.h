// The About box (TAboutForm): the program's picture, name and version.
#pragma once

#include <QDialog>

namespace nerit::ui {

class TAboutForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

}  // namespace nerit::ui
