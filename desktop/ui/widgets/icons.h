#pragma once

#include <QColor>
#include <QIcon>

namespace quorvia::icons {

// Line icons drawn here, so the look does not depend on an installed icon theme.
enum class Glyph { FolderOutline, Folder, FolderOpen, Refresh, Search, Add, Delete, FileOpen, Chat, Close, ArrowUp, ArrowDown, Save, Merge };

QIcon icon(Glyph glyph, const QColor& color, int size = 24);
QPixmap pixmap(Glyph glyph, const QColor& color, int size);

} // namespace quorvia::icons
