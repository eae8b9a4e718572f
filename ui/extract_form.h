// The extraction's folder chooser (TISOExtractForm, "Extract to ..."): Qt's folder chooser
// inside a dialog that also asks what to extract (the selected entries or all of the image),
// whether to replace existing files, and whether to open the folder afterwards.
#pragma once

#include <QDialog>

class QCheckBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QRadioButton;

namespace nerit::ui {

// What the user chose.
struct ExtractChoice {
    QString folder;
    bool selectedOnly = false;
    bool overwrite = false;
    bool openFolder = true;
};

class TISOExtractForm : public QDialog {
    Q_OBJECT

  public:
    // selectionAvailable offers "Selected files" and chooses it; otherwise "All files" it is.
    explicit TISOExtractForm(bool selectionAvailable, QWidget* parent = nullptr);

    // The folder the chooser shows and names, as if the user had gone there.
    void SetFolder(const QString& folder);
    ExtractChoice Choice() const;

  private:
    void FolderChanged();
    void ShowFolder(const QString& folder);

    QFileDialog* chooser_;
    QLabel* pathLabel_;
    QRadioButton* selRadioButton_;
    QRadioButton* allRadioButton_;
    QCheckBox* folderCheckBox_;
    QCheckBox* owCheckBox_;
    QPushButton* okButton_;
};

}  // namespace nerit::ui
