#pragma once

#include "icons.h"

#include <QColor>
#include <QString>

#include <optional>

class QPushButton;
class QWidget;

namespace quorvia {

// A button of the theme's kind ("filled", "tonal", "text", "segment"), with an optional icon.
// Enter in a text field never presses it.
QPushButton* makeButton(const QString& text, const char* kind, QWidget* parent,
                        std::optional<icons::Glyph> glyph = std::nullopt, const QColor& iconColor = {});

} // namespace quorvia
