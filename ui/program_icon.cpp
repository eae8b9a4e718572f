/*
 * Draws the program's pictures with QPainter on transparent pixmaps. PaintDisc paints a shaded
 * disc with a centre hole into any rectangle, and DiscPixmap gives it a square pixmap of one size.
 * The public functions gather several sizes into an icon, or add a red mark or a caption on top of
 * the disc.
 */
#include "ui/program_icon.h"

#include <QPainter>
#include <QRadialGradient>

namespace nerit::ui {

namespace {

void PaintDisc(QPainter& painter, const QRectF& area) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is half the width, so the colours run from the disc's centre out to its rim.
    QRadialGradient shine(area.center(), area.width() / 2);
    shine.setColorAt(0.0, QColor(236, 240, 250));
    shine.setColorAt(0.6, QColor(170, 190, 230));
    shine.setColorAt(1.0, QColor(110, 140, 210));
    // The outline scales with the disc: about 2 px for a 62-px disc area.
    painter.setPen(QPen(QColor(60, 80, 140), area.width() / 32));
    painter.setBrush(shine);
    painter.drawEllipse(area);
    // The hole's diameter is a fifth of the disc's.
    const qreal hole = area.width() / 5;
    painter.setBrush(Qt::white);
    painter.drawEllipse(area.center(), hole / 2, hole / 2);
}

QPixmap DiscPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A 1-pixel inset keeps the antialiased outline inside the pixmap.
    PaintDisc(painter, QRectF(1, 1, size - 2, size - 2));
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // One pixmap per common size, so the icon never has to scale a single picture.
    for (const int size : {16, 22, 32, 48, 64, 128}) {
        icon.addPixmap(DiscPixmap(size));
    }
    return icon;
}

QIcon BurnIcon() {
    QIcon icon;
    for (const int size : {16, 22, 32, 48}) {
        QPixmap pixmap = DiscPixmap(size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(130, 20, 20), size / 16.0));
        painter.setBrush(QColor(220, 40, 40));
        const qreal mark = size * 0.45;
        // The mark, 45% of the icon, sits in the bottom-right corner: at 32 px it spans 14.4 px,
        // starting at 17.1.
        painter.drawEllipse(QRectF(size - mark - 0.5, size - mark - 0.5, mark, mark));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap BootIndicatorPicture(bool bootable) {
    QPixmap pixmap(94, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the disc is dimmed for an image without a boot record; the opacity goes back to full
    // before the caption is drawn.
    painter.setOpacity(bootable ? 1.0 : 0.35);
    PaintDisc(painter, QRectF(2, 2, 18, 18));
    painter.setOpacity(1.0);
    painter.setPen(bootable ? QColor(20, 110, 40) : QColor(120, 120, 120));
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(bootable);
    painter.setFont(font);
    // The text box starts right of the 18-px disc at x = 24 and runs to the pixmap's right edge
    // (24 + 70 = 94).
    painter.drawText(QRect(24, 0, 70, 22), Qt::AlignVCenter | Qt::AlignLeft,
                     bootable ? QStringLiteral("Bootable") : QStringLiteral("No boot"));
    return pixmap;
}

}  // namespace nerit::ui
