/*
 * Lets the user pick a CD-ROM drive, an output file and whether to copy the disc or export its
 * boot image; SelectedDrive, OutputPath and MakeCdImage read the choice back. The constructor
 * builds the widgets and then calls FormCreate. FormCreate opens the device path's drives and
 * fills the combo from a private copy of the drive list; the destructor closes the drives again.
 * OK stays disabled until the name field holds text and a usable drive is selected. That check
 * runs on every change to the name, including the one the Browse chooser makes.
 */
#include "ui/make_from_cdrom_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "drive/drive_layer.h"

namespace nerit::ui {

namespace {

// The group box takes ownership of the layout it is given.
QGroupBox* Group(const QString& title, QLayout* content, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setLayout(content);
    return group;
}

// A drive that cannot be used stays in sight, with why, but cannot be chosen: users whose
// drive is missing from a list never learn about the cdrom group.
void AddDriveItem(QComboBox& combo, const drive::CDC_CDROM_INFO& info, int index) {
    const QString name = QString::fromStdString(info.name);
    if (info.Usable()) {
        // Each item's data is the entry's index in drives_, which SelectedDrive reads back to find
        // the entry.
        combo.addItem(name, index);
        return;
    }
    const QString reason = QString::fromStdString(info.unusable);
    combo.addItem(name + QStringLiteral(" - ") + reason, index);
    // A combo's default model is a QStandardItemModel, so single items can be disabled; the item
    // just added is the last one, at count() - 1.
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());
    QStandardItem* item = model->item(combo.count() - 1);
    item->setEnabled(false);
    item->setToolTip(reason);
}

}  // namespace

TISOMakeFromCDRomForm::TISOMakeFromCDRomForm(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      driverComboBox_(new QComboBox(this)),
      isoNameEdit_(new QLineEdit(this)),
      cdImageRadioButton_(new QRadioButton(QStringLiteral("Make CD Image"), this)),
      okBitBtn_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("TISOMakeFromCDRomForm"));
    setWindowTitle(QStringLiteral("Make ISO From CDRom"));
    driverComboBox_->setObjectName(QStringLiteral("DriverComboBox"));
    isoNameEdit_->setObjectName(QStringLiteral("ISONameEdit"));
    cdImageRadioButton_->setObjectName(QStringLiteral("CDImageRadioButton"));
    // Make CD Image is the default; the two radio buttons are auto-exclusive siblings, so checking
    // one unchecks the other.
    cdImageRadioButton_->setChecked(true);
    auto* bootRadioButton = new QRadioButton(QStringLiteral("Export Boot Image"), this);
    bootRadioButton->setObjectName(QStringLiteral("RadioButton2"));
    okBitBtn_->setObjectName(QStringLiteral("OKBitBtn"));
    // OK answers Enter but starts disabled, because there is no output name yet.
    okBitBtn_->setDefault(true);
    okBitBtn_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn3"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("SpeedButton1"));
    browse->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("Browse ..."));

    auto* source = new QVBoxLayout;
    source->addWidget(new QLabel(QStringLiteral("Choose your CD-RROM"), this));
    source->addWidget(driverComboBox_);
    auto* output = new QHBoxLayout;
    output->addWidget(isoNameEdit_, 1);
    output->addWidget(browse);
    auto* option = new QHBoxLayout;
    option->addWidget(cdImageRadioButton_);
    option->addWidget(bootRadioButton);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(okBitBtn_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Group(QStringLiteral("Source CD-ROM"), source, this));
    layout->addWidget(Group(QStringLiteral("Output File"), output, this));
    layout->addWidget(Group(QStringLiteral("Option"), option, this));
    layout->addWidget(buttons);
    // A fixed border: the dialog keeps the size its contents ask for.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    isoNameEdit_->setMinimumWidth(360);

    connect(browse, &QToolButton::clicked, this, &TISOMakeFromCDRomForm::SpeedButton1Click);
    // Every change to the name, whether typed or set by Browse, re-checks whether OK may be
    // enabled.
    connect(isoNameEdit_, &QLineEdit::textChanged, this, &TISOMakeFromCDRomForm::ISONameEditChange);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Runs last, once the combo exists, to fill it and select the first usable drive.
    FormCreate();
}

TISOMakeFromCDRomForm::~TISOMakeFromCDRomForm() {
    // Pairs with OpenPathDrives in FormCreate.
    drive::DriveLayer::Shared().ClosePathDrives();
}

void TISOMakeFromCDRomForm::FormCreate() {
    drive::DriveLayer& layer = drive::DriveLayer::Shared();
    layer.OpenPathDrives();
    // Copies: the handles they share stay open for a job still running when the list closes.
    drives_ = layer.DriveList();
    // Stays -1 when no drive is usable; setCurrentIndex(-1) then selects nothing, so SelectedDrive
    // returns null. For drives [unusable, usable, usable], index 1 is selected.
    int first = -1;
    for (std::size_t index = 0; index < drives_.size(); ++index) {
        AddDriveItem(*driverComboBox_, drives_[index], static_cast<int>(index));
        if (first < 0 && drives_[index].Usable()) {
            first = static_cast<int>(index);
        }
    }
    driverComboBox_->setCurrentIndex(first);
}

const drive::CDC_CDROM_INFO* TISOMakeFromCDRomForm::SelectedDrive() const {
    // Nothing is selected, as happens when no listed drive was usable.
    if (driverComboBox_->currentIndex() < 0) {
        return nullptr;
    }
    // Maps the item data back into drives_; the returned pointer points into drives_, which
    // FormCreate alone assigns, so it stays valid while the dialog lives.
    const drive::CDC_CDROM_INFO& info =
        drives_.at(static_cast<std::size_t>(driverComboBox_->currentData().toInt()));
    // An unusable entry, should one be current, counts the same as no selection.
    return info.Usable() ? &info : nullptr;
}

QString TISOMakeFromCDRomForm::OutputPath() const {
    return isoNameEdit_->text();
}

bool TISOMakeFromCDRomForm::MakeCdImage() const {
    return cdImageRadioButton_->isChecked();
}

void TISOMakeFromCDRomForm::SpeedButton1Click() {
    // A save chooser with iso as the default suffix, asking before an existing file is replaced;
    // if it is cancelled, the name stays as it was.
    const FileChoice isoSaveDialog{QStringLiteral("Save As"), QStringLiteral("iso"),
                                   QStringLiteral("ISO Image(*.iso)")};
    if (const std::optional<QString> chosen =
            prompts_.ChooseFileToSave(this, isoSaveDialog, true)) {
        // Setting the text fires textChanged, which re-evaluates OK.
        isoNameEdit_->setText(*chosen);
    }
}

void TISOMakeFromCDRomForm::ISONameEditChange() {
    // Only a change to the name triggers this check; the result depends on both the text and the
    // current drive.
    okBitBtn_->setEnabled(!isoNameEdit_->text().isEmpty() && SelectedDrive() != nullptr);
}

}  // namespace nerit::ui
