/*
 * Renders a glyph as a pixmap or icon from hand-placed path segments. pixmap sets up a transparent
 * image, scale and pen, then draw fills one path for the chosen glyph and paints it; icon wraps
 * the result. Coordinates are grid units with y growing downwards, so they hold for any output
 * size.
 */
#include "icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace quorvia::icons {

namespace {

// Draws on a 24 x 24 grid.
void draw(QPainter& p, Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
    case Glyph::FolderOutline:
    case Glyph::Folder:
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        // The filled folder shares the outline's path but returns early, so the stroke at the end
        // is not added around it.
        if (glyph == Glyph::Folder) {
            p.fillPath(path, p.pen().color());
            return;
        }
        break;
    case Glyph::FolderOpen:
        path.moveTo(3, 18);
        path.lineTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(19, 8);
        path.lineTo(19, 11);
        // A moveTo lifts the pen: the front flap becomes its own closed subpath, while the back of
        // the folder stays open.
        path.moveTo(3, 18);
        path.lineTo(6, 11);
        path.lineTo(22, 11);
        path.lineTo(19, 18);
        path.closeSubpath();
        break;
    case Glyph::Refresh:
        path.arcMoveTo(5, 5, 14, 14, 60);
        path.arcTo(5, 5, 14, 14, 60, 300);
        path.moveTo(15.5, 3.5);
        path.lineTo(15.5, 6.9);
        path.lineTo(19, 6.9);
        break;
    case Glyph::Search:
        path.addEllipse(QPointF(10, 10), 6, 6);
        // The lens edge at 45 degrees is near (14.2, 14.2), so the handle's round cap at 14.5
        // touches it.
        path.moveTo(14.5, 14.5);
        path.lineTo(20, 20);
        break;
    case Glyph::Add:
        path.moveTo(12, 5);
        path.lineTo(12, 19);
        path.moveTo(5, 12);
        path.lineTo(19, 12);
        break;
    case Glyph::Delete:
        path.moveTo(5, 7);
        path.lineTo(19, 7);
        path.moveTo(10, 7);
        path.lineTo(10, 4.5);
        path.lineTo(14, 4.5);
        path.lineTo(14, 7);
        // The can is left open at the top because its sides begin on the lid line at y = 7.
        path.moveTo(7, 7);
        path.lineTo(8, 20);
        path.lineTo(16, 20);
        path.lineTo(17, 7);
        break;
    case Glyph::FileOpen:
        path.moveTo(14, 3);
        path.lineTo(6, 3);
        path.lineTo(6, 21);
        path.lineTo(18, 21);
        path.lineTo(18, 7);
        path.closeSubpath();
        path.moveTo(14, 3);
        path.lineTo(14, 7);
        path.lineTo(18, 7);
        path.moveTo(9, 15);
        path.lineTo(15, 15);
        path.moveTo(12.5, 12.5);
        path.lineTo(15, 15);
        path.lineTo(12.5, 17.5);
        break;
    case Glyph::Chat:
        path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        // The bubble's bottom edge is at 4 + 13 = 17, so the tail starts and ends on it and needs
        // no closing.
        path.moveTo(7, 17);
        path.lineTo(7, 21);
        path.lineTo(11, 17);
        break;
    case Glyph::Close:
        path.moveTo(6, 6);
        path.lineTo(18, 18);
        path.moveTo(18, 6);
        path.lineTo(6, 18);
        break;
    case Glyph::ArrowUp:
        path.moveTo(12, 19);
        path.lineTo(12, 5);
        path.moveTo(6, 11);
        path.lineTo(12, 5);
        path.lineTo(18, 11);
        break;
    case Glyph::ArrowDown:
        path.moveTo(12, 5);
        path.lineTo(12, 19);
        path.moveTo(6, 13);
        path.lineTo(12, 19);
        path.lineTo(18, 13);
        break;
    case Glyph::Movie:
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        // The triangle spans y 9 to 15, centred on the frame's middle at y = 12.
        path.moveTo(10, 9);
        path.lineTo(15, 12);
        path.lineTo(10, 15);
        path.closeSubpath();
        break;
    }
    // No brush is set, so open and closed shapes alike are only stroked.
    p.drawPath(path);
}

} // namespace

QPixmap pixmap(Glyph glyph, const QColor& color, int size) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 48 the factor is 2 and the 1.8 pen draws 3.6 wide.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p, glyph);
    return image;
}

QIcon icon(Glyph glyph, const QColor& color, int size) { return QIcon(pixmap(glyph, color, size)); }

} // namespace quorvia::icons
