/*
 * Builds a dialog with a source line edit and an editable output combo box, each in a titled group
 * with a browse button that fills it from the prompts' file choosers. Every text change, and every
 * browse whether or not a file was chosen, reruns UpdateConvertButton. That enables Convert only
 * while both texts are non-empty. Convert accepts and Cancel rejects through the button box, after
 * which callers read SourcePath and OutputPath.
 */
#include "ui/convertor_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace nerit::ui {

namespace {

// Makes a flat, auto-raised tool button showing the style's open-folder icon, under the given
// object name.
QToolButton* BrowseButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(QStringLiteral("Browse ..."));
    return button;
}

// Wraps an edit and its browse button in a titled group; stretch 1 gives the edit all the spare
// width.
QGroupBox* FileRow(const QString& title, QWidget* edit, QToolButton* browse, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(group);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    return group;
}

}  // namespace

// The settings are copied, so the caller's struct need not outlive the dialog, but prompts is held
// by reference and must.
TISOConvertorForm::TISOConvertorForm(const ConvertorSettings& settings, UserPrompts& prompts,
                                     QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      prompts_(prompts),
      srcFileEdit_(new QLineEdit(this)),
      dstFileEdit_(new QComboBox(this)),
      convertButton_(new QPushButton(QStringLiteral("Convert"), this)) {
    setObjectName(QStringLiteral("TISOConvertorForm"));
    setWindowTitle(settings.caption);
    srcFileEdit_->setObjectName(QStringLiteral("SrcFileEdit"));
    dstFileEdit_->setObjectName(QStringLiteral("DstFileEdit"));
    dstFileEdit_->setEditable(true);
    // A typed name is the output as it stands, never one of the list's.
    dstFileEdit_->setCompleter(nullptr);
    // NoInsert keeps typed names from being added to the drop-down list.
    dstFileEdit_->setInsertPolicy(QComboBox::NoInsert);
    convertButton_->setObjectName(QStringLiteral("ConvertBitBtn"));
    convertButton_->setDefault(true);
    // Starts disabled because both fields start empty; the text-change connections below keep it
    // in step.
    convertButton_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));

    QToolButton* browseSource = BrowseButton(QStringLiteral("SpeedButton1"), this);
    QToolButton* browseOutput = BrowseButton(QStringLiteral("SpeedButton2"), this);
    auto* buttons = new QDialogButtonBox(this);
    // AcceptRole routes Convert's click to the box's accepted signal and from there to accept.
    buttons->addButton(convertButton_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        FileRow(QStringLiteral("Choose source file: "), srcFileEdit_, browseSource, this));
    layout->addWidget(
        FileRow(QStringLiteral("Choose output file: "), dstFileEdit_, browseOutput, this));
    layout->addWidget(buttons);
    setMinimumWidth(440);

    connect(browseSource, &QToolButton::clicked, this, &TISOConvertorForm::BrowseSource);
    connect(browseOutput, &QToolButton::clicked, this, &TISOConvertorForm::BrowseOutput);
    connect(srcFileEdit_, &QLineEdit::textChanged, this, &TISOConvertorForm::UpdateConvertButton);
    connect(dstFileEdit_, &QComboBox::editTextChanged, this,
            &TISOConvertorForm::UpdateConvertButton);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TISOConvertorForm::SourcePath() const {
    return srcFileEdit_->text();
}

QString TISOConvertorForm::OutputPath() const {
    // An editable combo's currentText is the edited text, so a typed name comes back exactly as
    // typed.
    return dstFileEdit_->currentText();
}

void TISOConvertorForm::BrowseSource() {
    // A cancelled chooser leaves the field unchanged.
    if (const std::optional<QString> chosen = prompts_.ChooseFileToOpen(this, settings_.source)) {
        srcFileEdit_->setText(*chosen);
    }
    // Rechecked even when nothing was chosen, keeping the button in step with the fields.
    UpdateConvertButton();
}

// The conversion replaces an existing output without asking, so the chooser does not ask
// either.
void TISOConvertorForm::BrowseOutput() {
    if (const std::optional<QString> chosen =
            prompts_.ChooseFileToSave(this, settings_.output, false)) {
        // setEditText also fires editTextChanged, which reruns the check through its connection.
        dstFileEdit_->setEditText(*chosen);
    }
    UpdateConvertButton();
}

void TISOConvertorForm::UpdateConvertButton() {
    // Example: source a.iso with an empty output gives true && false, so Convert stays disabled
    // until the output has text.
    convertButton_->setEnabled(!SourcePath().isEmpty() && !OutputPath().isEmpty());
}

}  // namespace nerit::ui
