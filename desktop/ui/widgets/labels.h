#pragma once

#include <QString>

class QFont;
class QLabel;
class QWidget;

namespace quorvia {

// A wrapping label of plain text (never read as markup), with an optional role of the theme
// ("title", "headline", "muted", "error").
QLabel* makeLabel(const QString& text, QWidget* parent, const char* role = nullptr);

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when cut.
QString elideLines(const QString& text, const QFont& font, int width, int lines);

} // namespace quorvia
