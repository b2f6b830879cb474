#pragma once

#include <Qt>

namespace quorvia {

// The roles of a two-line list row, shared by the lists' models and the delegate that draws them:
// Qt::DisplayRole is the title. PathRole: the file or folder a row stands for. MatchRole: the
// search term that the subtitle shows marked, or nothing.
enum ListRole { PathRole = Qt::UserRole, SubtitleRole, HighlightRole, MatchRole };

} // namespace quorvia
