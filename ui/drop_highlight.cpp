#include "ui/drop_highlight.h"

#include <QPainter>

namespace nerit::ui {

namespace {

// Enough colour to see the row, little enough to read it.
constexpr int kBandAlpha = 96;

}  // namespace

DropHighlight::DropHighlight(QWidget& viewport) : QWidget(&viewport) {
    setObjectName(QStringLiteral("DropHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DropHighlight::ShowOver(const QRect& row) {
    setGeometry(0, row.top(), parentWidget()->width(), row.height());
    raise();
    show();
}

void DropHighlight::paintEvent(QPaintEvent*) {
    QColor band = palette().color(QPalette::Highlight);
    band.setAlpha(kBandAlpha);
    QPainter(this).fillRect(rect(), band);
}

}  // namespace nerit::ui
