// The "Make ISO From CDRom" dialog (TISOMakeFromCDRomForm): the drive to read, the output file
// and what to make of the disc (a copy of it, or its boot image). It opens the device path's
// drives for as long as it lives and works on its own copies of the drive list.
#pragma once

#include <QDialog>
#include <vector>

#include "drive/cdc_drive.h"
#include "ui/user_prompts.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nerit::ui {

class TISOMakeFromCDRomForm : public QDialog {
    Q_OBJECT

  public:
    explicit TISOMakeFromCDRomForm(UserPrompts& prompts, QWidget* parent = nullptr);
    ~TISOMakeFromCDRomForm() override;

    // The chosen drive's entry; none while no usable drive is selected.
    const drive::CDC_CDROM_INFO* SelectedDrive() const;
    QString OutputPath() const;
    // "Make CD Image" rather than "Export Boot Image".
    bool MakeCdImage() const;

  private:
    void FormCreate();
    void SpeedButton1Click();
    void ISONameEditChange();

    UserPrompts& prompts_;
    std::vector<drive::CDC_CDROM_INFO> drives_;
    QComboBox* driverComboBox_;
    QLineEdit* isoNameEdit_;
    QRadioButton* cdImageRadioButton_;
    QPushButton* okBitBtn_;
};

}  // namespace nerit::ui
