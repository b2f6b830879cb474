#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quorvia {

// A wrapping label of plain text (never read as markup), with an optional role of the theme
// ("title", "headline", "muted", "error").
QLabel* makeLabel(const QString& text, QWidget* parent, const char* role = nullptr);

} // namespace quorvia
