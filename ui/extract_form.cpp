/*
 * Builds the "Extract to ..." dialog around an embedded, non-native QFileDialog. The chooser's
 * signals keep pathLabel_ naming the folder that is selected or open, and OK is enabled only while
 * that name is not empty. Choice reads the folder from that label and the options from the radio
 * buttons and check boxes. The chooser's own button box is hidden, and its done is redirected, so
 * Enter or Escape inside it closes the whole dialog.
 */
#include "ui/extract_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nerit::ui {

namespace {

// Qt's folder chooser as a part of another dialog: its own OK and Cancel, and Enter or Escape
// in it, end the dialog around it instead of hiding the chooser.
class EmbeddedFolderChooser : public QFileDialog {
  public:
    explicit EmbeddedFolderChooser(QDialog& host) : QFileDialog(&host), host_(host) {
        // Qt::Widget makes the dialog a child widget laid out in the host rather than a window of
        // its own. A native dialog could not be embedded this way, hence DontUseNativeDialog.
        setWindowFlags(Qt::Widget);
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::ShowDirsOnly);
        setFileMode(QFileDialog::Directory);
        setSizeGripEnabled(false);
        // The Qt-built chooser holds its own button box, which is hidden so that only the host's
        // OK and Cancel show.
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            buttons->hide();
        }
    }

    // The chooser's accept or reject ends up here. The chooser itself stays open, and the host
    // ends with the matching result.
    void done(int result) override {
        if (result == QDialog::Accepted) {
            host_.accept();
        } else {
            host_.reject();
        }
    }

  private:
    QDialog& host_;
};

}  // namespace

TISOExtractForm::TISOExtractForm(bool selectionAvailable, QWidget* parent)
    : QDialog(parent),
      chooser_(new EmbeddedFolderChooser(*this)),
      pathLabel_(new QLabel(this)),
      selRadioButton_(new QRadioButton(QStringLiteral("&Selected files"), this)),
      allRadioButton_(new QRadioButton(QStringLiteral("&All files"), this)),
      folderCheckBox_(new QCheckBox(QStringLiteral("&Open the folder after extract"), this)),
      owCheckBox_(new QCheckBox(QStringLiteral("Overwrite &exist files"), this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("TISOExtractForm"));
    setWindowTitle(QStringLiteral("Extract to ..."));
    chooser_->setObjectName(QStringLiteral("ExtractShellTree"));
    pathLabel_->setObjectName(QStringLiteral("PathLabel"));
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    selRadioButton_->setObjectName(QStringLiteral("SelRadioButton"));
    allRadioButton_->setObjectName(QStringLiteral("AllRadioButton"));
    folderCheckBox_->setObjectName(QStringLiteral("FolderCheckBox"));
    owCheckBox_->setObjectName(QStringLiteral("OWCheckBox"));
    okButton_->setObjectName(QStringLiteral("OkBitBtn"));
    okButton_->setDefault(true);
    selRadioButton_->setEnabled(selectionAvailable);
    (selectionAvailable ? selRadioButton_ : allRadioButton_)->setChecked(true);
    folderCheckBox_->setChecked(true);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QDialogButtonBox(this);
    // With AcceptRole and RejectRole, the box's accepted and rejected signals map these buttons to
    // accept and reject.
    buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Extract to :"), this));
    pathRow->addWidget(pathLabel_, 1);
    auto* choices = new QHBoxLayout;
    choices->addWidget(selRadioButton_);
    choices->addWidget(allRadioButton_);
    choices->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(chooser_, 1);
    layout->addLayout(choices);
    layout->addWidget(folderCheckBox_);
    layout->addWidget(owCheckBox_);
    layout->addWidget(buttons);
    resize(760, 480);

    // currentChanged fires when an item is highlighted, and directoryEntered when the chooser
    // moves into a folder. Both work out the folder again.
    connect(chooser_, &QFileDialog::currentChanged, this, &TISOExtractForm::FolderChanged);
    connect(chooser_, &QFileDialog::directoryEntered, this, &TISOExtractForm::FolderChanged);
    // A folder typed in and taken with Enter.
    connect(chooser_, &QFileDialog::fileSelected, this, &TISOExtractForm::ShowFolder);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Going through FolderChanged sets the label and OK's state before the dialog first shows.
    SetFolder(QDir::homePath());
}

void TISOExtractForm::SetFolder(const QString& folder) {
    chooser_->setDirectory(folder);
    FolderChanged();
}

// The folder picked in the list, else the one the chooser is in.
void TISOExtractForm::FolderChanged() {
    const QStringList picked = chooser_->selectedFiles();
    QString folder = picked.isEmpty() ? QString() : picked.constFirst();
    // If nothing is picked, or the pick is not a folder, the folder the chooser is in is used
    // instead.
    if (!QFileInfo(folder).isDir()) {
        folder = chooser_->directory().absolutePath();
    }
    ShowFolder(folder);
}

void TISOExtractForm::ShowFolder(const QString& folder) {
    pathLabel_->setText(folder);
    pathLabel_->setToolTip(folder);
    // An empty name disables OK, so Choice is never accepted without a folder.
    okButton_->setEnabled(!folder.isEmpty());
}

ExtractChoice TISOExtractForm::Choice() const {
    // The folder is the label's text, so a path typed in and taken with Enter counts the same as
    // one picked in the list.
    return {pathLabel_->text(), selRadioButton_->isChecked(), owCheckBox_->isChecked(),
            folderCheckBox_->isChecked()};
}

}  // namespace nerit::ui
