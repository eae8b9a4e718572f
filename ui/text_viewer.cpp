/*
 * Opens a file read-only and shows at most its first 8 MiB as UTF-8 in a fixed-width, non-wrapping
 * text box, or the reason the file could not be opened.
 */
#include "ui/text_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace nerit::ui {

namespace {

// A viewer for a look at a file, not an editor for any size.
constexpr qint64 kShownBytes = 8 * 1024 * 1024;

}  // namespace

TextViewer::TextViewer(const QString& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TextViewer"));
    setWindowTitle(QFileInfo(path).fileName());
    // The viewer deletes itself when closed, so a caller can show it without keeping a pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most kShownBytes, however large the file is.
        text->setPlainText(QString::fromUtf8(file.read(kShownBytes)));
    } else {
        // The open error takes the place of the file's text.
        text->setPlainText(file.errorString());
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    resize(640, 480);
}

}  // namespace nerit::ui
