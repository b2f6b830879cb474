#pragma once

#include <Qt>

class QFrame;
class QWidget;

namespace quorvia {

// A thin line between regions.
QFrame* divider(Qt::Orientation orientation, QWidget* parent);

} // namespace quorvia
