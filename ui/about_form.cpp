/*
 * Builds the About dialog: a white window holding the program icon, a bold serif title and a
 * version label, with a default Close button that accepts the dialog. A grid puts the icon in
 * column 0 beside the two labels. An empty stretching row pushes Close to the bottom, centred
 * across both columns, and the size is fixed.
 */
#include "ui/about_form.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/program_icon.h"

namespace nerit::ui {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("About Nerit ISO Maker"));
    setAutoFillBackground(true);
    // Auto-fill together with a palette whose Window role is white paints the whole dialog white
    // instead of the style's background.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* picture = new QLabel(this);
    picture->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* title = new QLabel(QStringLiteral("Nerit ISO Maker"), this);
    QFont titleFont(QStringLiteral("Serif"), 18, QFont::Bold);
    titleFont.setStyleHint(QFont::Serif);
    title->setFont(titleFont);
    auto* version = new QLabel(QStringLiteral("Version: 3.5 (build 0063)"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("BitBtn1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, Qt::AlignTop);
    layout->addWidget(title, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->setRowStretch(2, 1);
    layout->addWidget(close, 3, 0, 1, 2, Qt::AlignHCenter);
    setFixedSize(294, 174);
}

}  // namespace nerit::ui
