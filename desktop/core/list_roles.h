#pragma once

#include <Qt>

namespace quorvia {

// The roles of a two-line list row, shared by the lists' models and the delegate that draws them:
// Qt::DisplayRole is the title.
enum ListRole { SubtitleRole = Qt::UserRole + 1, HighlightRole };

} // namespace quorvia
