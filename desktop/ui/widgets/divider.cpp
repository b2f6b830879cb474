/*
 * Makes a frame one pixel thick across its orientation, free to stretch along it, and marked
 * "divider" for styling.
 */
#include "divider.h"

#include <QFrame>

namespace quorvia {

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("role", "divider");
    if (orientation == Qt::Vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

} // namespace quorvia
