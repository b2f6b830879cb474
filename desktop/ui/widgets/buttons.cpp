/*
 * Builds a push button whose "kind" property carries its theme style, with an 18-pixel icon if a
 * glyph is given.
 */
#include "buttons.h"

#include <QPushButton>

namespace quorvia {

QPushButton* makeButton(const QString& text, const char* kind, QWidget* parent, std::optional<icons::Glyph> glyph,
                        const QColor& iconColor) {
    auto* b = glyph ? new QPushButton(icons::icon(*glyph, iconColor, 18), text, parent) : new QPushButton(text, parent);
    b->setProperty("kind", kind);
    b->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog, buttons are auto-default unless told otherwise.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace quorvia
