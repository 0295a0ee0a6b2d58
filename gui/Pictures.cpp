/*
 * Draws the program's pictures in code with QPainter instead of loading image files. PaintPage
 * draws a sheet with a folded top-right corner and lines of text into any rectangle. IconPixmap
 * puts that page and a globe on a transparent square. ApplicationIcon and InfoPicture build their
 * results from these two routines. Every length is a fraction of the target size, so one drawing
 * serves every size.
 */
#include "gui/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lumora::gui {

namespace {

// A sheet of paper with a folded top-right corner and lines of text.
void PaintPage(QPainter &painter, const QRectF &page, const QColor &lines)
{
    // The fold is 30% of the page width and cuts the top-right corner on a diagonal; a page 60
    // wide gets an 18-pixel fold, so the top edge stops 18 short of the right and the right edge
    // starts 18 down.
    const qreal fold = page.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(page.topLeft());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    // The outline scales with the page but never drops below one pixel; in the 16-pixel icon the
    // page is 9.6 wide, giving 0.4, which becomes 1.
    painter.setPen(QPen(QColor(64, 64, 64), std::max<qreal>(1.0, page.width() / 24)));
    painter.setBrush(Qt::white);
    painter.drawPath(sheet);
    painter.setBrush(QColor(220, 220, 220));
    // The grey flap is drawn after the sheet so that it lies over the cut corner.
    painter.drawPolygon(
        QPolygonF({QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold),
                   QPointF(page.right(), page.top() + fold)}));
    painter.setPen(QPen(lines, std::max<qreal>(1.0, page.height() / 18)));
    for (int line = 0; line < 4; ++line) {
        // The four lines share the height below the fold in steps of (height - fold) / 5.5. The
        // last line ends 40% short of the right edge, like the end of a paragraph.
        const qreal y = page.top() + fold + (line + 1) * (page.height() - fold) / 5.5;
        painter.drawLine(QPointF(page.left() + page.width() * 0.15, y),
                         QPointF(page.right() - page.width() * (line == 3 ? 0.4 : 0.15), y));
    }
}

QPixmap IconPixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintPage(painter, QRectF(size * 0.12, size * 0.06, size * 0.6, size * 0.8), QColor(180, 40, 40));
    // The web side: a blue globe in front of the page.
    const QRectF globe(size * 0.45, size * 0.45, size * 0.5, size * 0.5);
    painter.setPen(QPen(QColor(20, 60, 140), std::max(1.0, size / 24.0)));
    painter.setBrush(QColor(70, 130, 210));
    painter.drawEllipse(globe);
    painter.setBrush(Qt::NoBrush);
    // Narrowing the globe by 30% on each side gives the meridian; the next line draws the equator.
    painter.drawEllipse(globe.adjusted(globe.width() * 0.3, 0, -globe.width() * 0.3, 0));
    painter.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    return pixmap;
}

} // namespace

QIcon ApplicationIcon()
{
    QIcon icon;
    // Four sizes let QIcon pick the closest pixmap for each place it is shown.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(IconPixmap(size));
    return icon;
}

QPixmap InfoPicture(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(30, 40, 90));
    sky.setColorAt(1, QColor(90, 130, 200));
    // The gradient covers the whole pixmap, so the pixmap needs no clearing first.
    painter.fillRect(pixmap.rect(), QBrush(sky));
    const qreal w = size.width(), h = size.height();
    PaintPage(painter, QRectF(w * 0.08, h * 0.12, w * 0.42, h * 0.6), QColor(180, 40, 40));
    painter.setPen(QPen(QColor(250, 220, 80), std::max(2.0, w / 30)));
    // This shaft and the two strokes below meet at (0.62w, 0.42h) to form an arrow head pointing
    // right.
    painter.drawLine(QPointF(w * 0.52, h * 0.42), QPointF(w * 0.62, h * 0.42));
    painter.drawLine(QPointF(w * 0.58, h * 0.36), QPointF(w * 0.62, h * 0.42));
    painter.drawLine(QPointF(w * 0.58, h * 0.48), QPointF(w * 0.62, h * 0.42));
    // The icon is drawn at 64 pixels and scaled into a square whose sides both come from the
    // width, so it stays square whatever the picture's shape.
    painter.drawPixmap(QRectF(w * 0.6, h * 0.22, w * 0.38, w * 0.38).toRect(), IconPixmap(64));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // The caption font is a ninth of the height, at least 8 pixels.
    font.setPixelSize(std::max(8, int(h / 9)));
    painter.setFont(font);
    painter.drawText(QRectF(0, h * 0.78, w, h * 0.2), Qt::AlignCenter, "PDF \u2192 HTML");
    return pixmap;
}

} // namespace lumora::gui
