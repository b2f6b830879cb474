/*
 * Turns a glyph into a pixmap or an icon by building a vector path and painting it once in the
 * requested colour. Control runs from icon to pixmap, which prepares a scaled painter, and on to
 * draw, which has outline collect the strokes and then strokes or fills them. Every shape lands in
 * one path, so the pen set in pixmap decides colour and thickness for the whole glyph.
 */
#include "icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace quorvia::icons {

namespace {

// Needs at least one point, since the first is read unchecked. The moveTo begins a new subpath, so
// repeated calls add separate strokes to one path without a line joining them.
void polyline(QPainterPath& path, std::initializer_list<QPointF> points, bool closed = false) {
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it) {
        path.lineTo(*it);
    }
    if (closed) {
        path.closeSubpath();
    }
}

// The glyphs of actions on files and notes.
void actionOutline(QPainterPath& path, Glyph glyph) {
    switch (glyph) {
    case Glyph::Delete:
        polyline(path, {{5, 7}, {19, 7}});
        polyline(path, {{10, 7}, {10, 4.5}, {14, 4.5}, {14, 7}});
        polyline(path, {{7, 7}, {8, 20}, {16, 20}, {17, 7}});
        break;
    case Glyph::FileOpen:
        polyline(path, {{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}}, true);
        polyline(path, {{14, 3}, {14, 7}, {18, 7}});
        polyline(path, {{9, 15}, {15, 15}});
        polyline(path, {{12.5, 12.5}, {15, 15}, {12.5, 17.5}});
        break;
    case Glyph::Chat:
        path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        polyline(path, {{7, 17}, {7, 21}, {11, 17}});
        break;
    case Glyph::Save:
        polyline(path, {{5, 4}, {16, 4}, {20, 8}, {20, 20}, {5, 20}}, true);
        polyline(path, {{8, 4}, {8, 9}, {15, 9}, {15, 4}});
        path.addRect(QRectF(8, 13, 9, 7));
        break;
    case Glyph::Merge:
        polyline(path, {{5, 4}, {5, 8}, {12, 13}, {12, 20}});
        polyline(path, {{19, 4}, {19, 8}, {12, 13}});
        polyline(path, {{9, 17}, {12, 20}, {15, 17}});
        break;
    default:
        break;
    }
}

// The stroked outline of a glyph on a 24 x 24 grid.
void outline(QPainterPath& path, Glyph glyph) {
    // There is no default here, so a compiler with switch warnings can report a glyph added to the
    // enum without a case.
    switch (glyph) {
    case Glyph::FolderOutline:
    case Glyph::Folder:
        polyline(path, {{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}}, true);
        break;
    case Glyph::FolderOpen:
        polyline(path, {{3, 18}, {3, 6}, {9, 6}, {11, 8}, {19, 8}, {19, 11}});
        polyline(path, {{3, 18}, {6, 11}, {22, 11}, {19, 18}}, true);
        break;
    case Glyph::Refresh:
        // Moving to the arc's start first avoids a stray line from the path's origin. The circle
        // has centre (12, 12) and radius 7, so 60 degrees is about (15.5, 5.9), on the arrowhead's
        // upright; the 300 degree sweep leaves a gap at the upper right.
        path.arcMoveTo(5, 5, 14, 14, 60);
        path.arcTo(5, 5, 14, 14, 60, 300);
        polyline(path, {{15.5, 3.5}, {15.5, 6.9}, {19, 6.9}});
        break;
    case Glyph::Search:
        path.addEllipse(QPointF(10, 10), 6, 6);
        polyline(path, {{14.5, 14.5}, {20, 20}});
        break;
    case Glyph::Add:
        polyline(path, {{12, 5}, {12, 19}});
        polyline(path, {{5, 12}, {19, 12}});
        break;
    case Glyph::Close:
        polyline(path, {{6, 6}, {18, 18}});
        polyline(path, {{18, 6}, {6, 18}});
        break;
    case Glyph::ArrowUp:
        polyline(path, {{12, 19}, {12, 5}});
        polyline(path, {{6, 11}, {12, 5}, {18, 11}});
        break;
    case Glyph::ArrowDown:
        polyline(path, {{12, 5}, {12, 19}});
        polyline(path, {{6, 13}, {12, 19}, {18, 13}});
        break;
    case Glyph::Delete:
    case Glyph::FileOpen:
    case Glyph::Chat:
    case Glyph::Save:
    case Glyph::Merge:
        actionOutline(path, glyph);
        break;
    }
}

// Draws on a 24 x 24 grid; the closed folder is filled, every other glyph stroked.
void draw(QPainter& p, Glyph glyph) {
    QPainterPath path;
    outline(path, glyph);
    if (glyph == Glyph::Folder) {
        // The painter has a pen but no brush, so the fill borrows the pen's colour.
        p.fillPath(path, p.pen().color());
    } else {
        p.drawPath(path);
    }
}

} // namespace

QPixmap pixmap(Glyph glyph, const QColor& color, int size) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels: size 18 at ratio 2 gives 36 x 36, still addressed
    // as 18 x 18 by the painter.
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width scales too: at size 18 the factor is 0.75, so 1.8 becomes 1.35.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p, glyph);
    return image;
}

QIcon icon(Glyph glyph, const QColor& color, int size) { return QIcon(pixmap(glyph, color, size)); }

} // namespace quorvia::icons
