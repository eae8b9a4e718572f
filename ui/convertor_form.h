// The convertor dialog (TISOConvertorForm): names a conversion's source and output files, typed
// or chosen with the file choosers; Convert is offered exactly while both names are there. The
// paths are not checked here: the conversion reports a source it cannot read.
#pragma once

#include <QDialog>

#include "ui/user_prompts.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace nerit::ui {

// What a command shows in the dialog: its caption and the two file choosers.
struct ConvertorSettings {
    QString caption;
    FileChoice source;
    FileChoice output;
};

class TISOConvertorForm : public QDialog {
    Q_OBJECT

  public:
    TISOConvertorForm(const ConvertorSettings& settings, UserPrompts& prompts,
                      QWidget* parent = nullptr);

    QString SourcePath() const;
    QString OutputPath() const;

  private:
    void BrowseSource();
    void BrowseOutput();
    void UpdateConvertButton();

    ConvertorSettings settings_;
    UserPrompts& prompts_;
    QLineEdit* srcFileEdit_;
    QComboBox* dstFileEdit_;
    QPushButton* convertButton_;
};

}  // namespace nerit::ui
