#pragma once

#include <QColor>

class QApplication;

namespace quorvia {

// A light Material 3 colour scheme generated from one seed colour.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
    QColor outline, outlineVariant;
    QColor error, onError, errorContainer;
};

inline const QColor seedColor{0x3F, 0x51, 0xB5};

ColorScheme schemeFromSeed(const QColor& seed);
const ColorScheme& scheme();

// Palette, style sheet and a font that renders Hangul.
void applyTheme(QApplication& app);

} // namespace quorvia
