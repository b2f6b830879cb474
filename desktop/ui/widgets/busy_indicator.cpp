/*
 * Draws a rotating arc, driven by a timer that runs while the widget is shown and stops when it is
 * hidden.
 */
#include "busy_indicator.h"

#include "theme.h"

#include <QPainter>

namespace quorvia {

BusyIndicator::BusyIndicator(QWidget* parent, int diameter) : QWidget(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // 8 degrees per 16 ms tick makes 45 ticks, about 720 ms, per turn.
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const { return {diameter_, diameter_}; }

void BusyIndicator::showEvent(QShowEvent*) { timer_.start(); }

void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = diameter_ / 10.0;
    p.setPen(QPen(scheme().primary, pen, Qt::SolidLine, Qt::RoundCap));
    // Inset by the pen width so the stroke is not clipped: diameter 40 gives pen 4 and a 32 by 32
    // box.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts in sixteenths of a degree, counter-clockwise; the minus sign turns the arc
    // clockwise.
    p.drawArc(box, -angle_ * 16, 270 * 16);
}

} // namespace quorvia
