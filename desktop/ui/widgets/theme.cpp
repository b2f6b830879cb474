/*
 * Derives a set of colours from one seed and applies it to the whole application. schemeFromSeed
 * varies lightness and saturation around the seed's hue, scheme keeps the result for the process,
 * and applyTheme feeds it to both the palette and the style sheet. Widgets opt into specific looks
 * through the properties "kind", "role" and "invalid", which the sheet's selectors read.
 */
#include "theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>

namespace quorvia {

namespace {

// Tone 0..100 of a hue at a given chroma, in HSL terms (tone ~ lightness).
QColor tone(const QColor& seed, double saturation, int t) {
    // Qt reports a hue of -1 for greys, which fromHslF does not accept, so it is raised to 0; with
    // a grey seed the saturation is 0 and the hue has no effect.
    const double hue = std::max(0.0, double(seed.hslHueF()));
    return QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(t / 100.0));
}

QString rgba(const QColor& color, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

ColorScheme schemeFromSeed(const QColor& seed) {
    // All saturations are fractions of the seed's. For the seed 3F 51 B5 it is about 0.48, so
    // secondaryContainer gets 0.48 * 0.35, about 0.17, at lightness 0.90.
    const double s = seed.hslSaturationF();
    ColorScheme c;
    c.primary = tone(seed, s, 40);
    c.onPrimary = Qt::white;
    c.primaryContainer = tone(seed, s, 92);
    c.onPrimaryContainer = tone(seed, s, 12);
    c.secondaryContainer = tone(seed, s * 0.35, 90);
    c.onSecondaryContainer = tone(seed, s * 0.35, 12);
    c.surface = tone(seed, s * 0.3, 99);
    c.onSurface = tone(seed, s * 0.08, 11);
    c.surfaceVariant = tone(seed, s * 0.15, 90);
    c.onSurfaceVariant = tone(seed, s * 0.1, 30);
    c.surfaceContainer = tone(seed, s * 0.25, 95);
    c.outline = tone(seed, s * 0.08, 48);
    c.outlineVariant = tone(seed, s * 0.12, 80);
    // The error colours are fixed, so they stay red whatever the seed.
    c.error = QColor(0xBA, 0x1A, 0x1A);
    c.onError = Qt::white;
    c.errorContainer = QColor(0xFF, 0xDA, 0xD6);
    return c;
}

const ColorScheme& scheme() {
    // Built on the first call and kept until the process ends, so the returned reference can be
    // held; later calls do no work.
    static const ColorScheme theScheme = schemeFromSeed(seedColor);
    return theScheme;
}

namespace {

QPalette paletteOf(const ColorScheme& c) {
    QPalette palette;
    palette.setColor(QPalette::Window, c.surface);
    palette.setColor(QPalette::WindowText, c.onSurface);
    palette.setColor(QPalette::Base, c.surface);
    palette.setColor(QPalette::AlternateBase, c.surfaceContainer);
    palette.setColor(QPalette::Text, c.onSurface);
    palette.setColor(QPalette::Button, c.surfaceContainer);
    palette.setColor(QPalette::ButtonText, c.primary);
    palette.setColor(QPalette::Highlight, c.primaryContainer);
    palette.setColor(QPalette::HighlightedText, c.onPrimaryContainer);
    palette.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    // Tooltips swap the surface colours, giving light text on a dark ground, as the style sheet's
    // QToolTip rule does.
    palette.setColor(QPalette::ToolTipBase, c.onSurface);
    palette.setColor(QPalette::ToolTipText, c.surface);
    palette.setColor(QPalette::Link, c.primary);
    return palette;
}

// Hangul needs a CJK face; Noto Sans CJK KR when installed, else whatever fontconfig substitutes.
QFont interfaceFont() {
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setFamilies({QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Malgun Gothic"),
                      QStringLiteral("Noto Sans KR"), QStringLiteral("sans-serif")});
    // A pixel size keeps the text in proportion to the sheet's lengths, which are in pixels too.
    font.setPixelSize(14);
    return font;
}

// Focus rules trade padding for border so that a widget keeps its size: a filled button goes from
// 8px padding without a border to 6px plus a 2px border, and a line edit from 10 + 1 to 9 + 2.
QString styleSheetOf(const ColorScheme& c) {
    // Each arg call fills the lowest markers still left: the first takes %1 to %9, the second %10
    // to %15, the third %16 and %17. A new colour therefore needs the next number and a place at
    // the end, or the later ones shift.
    const QString sheet = QStringLiteral(R"(
QPushButton { border: none; border-radius: 20px; padding: 8px 20px; min-height: 24px; font-weight: 600; }
QPushButton[kind="filled"] { background: %1; color: %2; }
QPushButton[kind="filled"]:hover { background: %3; }
QPushButton[kind="filled"]:disabled { background: %4; color: %5; }
QPushButton[kind="tonal"] { background: %6; color: %7; }
QPushButton[kind="text"] { background: transparent; color: %1; padding: 8px 12px; }
QPushButton[kind="text"]:hover { background: %8; }
QPushButton[kind="text"]:disabled { color: %5; }
QPushButton[kind="segment"] { background: transparent; color: %9; border: 1px solid %10; border-radius: 16px; padding: 6px 14px; }
QPushButton[kind="segment"]:checked { background: %16; color: %17; border-color: %16; }
QToolButton { border: none; border-radius: 18px; padding: 6px; }
QToolButton:hover { background: %8; }
QPushButton:focus { border: 2px solid %9; padding: 6px 18px; }
QPushButton[kind="text"]:focus { padding: 6px 10px; }
QPushButton[kind="segment"]:focus { border: 2px solid %9; padding: 5px 13px; }
QToolButton:focus { border: 2px solid %9; padding: 4px; }
QLineEdit { border: 1px solid %10; border-radius: 4px; padding: 10px 12px; background: %11; color: %9; selection-background-color: %6; }
QLineEdit:focus { border: 2px solid %1; padding: 9px 11px; }
QLineEdit[invalid="true"] { border: 2px solid %12; padding: 9px 11px; }
QLabel[role="error"] { color: %12; font-size: 12px; }
QLabel[role="headline"] { font-size: 24px; color: %9; }
QLabel[role="title"] { font-size: 20px; color: %9; }
QLabel[role="muted"] { color: %13; }
QFrame[role="divider"] { background: %14; border: none; }
QDialog { background: %15; }
QToolTip { color: %11; background: %9; border: none; padding: 4px 8px; }
QProgressBar { background: %14; border: none; border-radius: 3px; }
QProgressBar::chunk { background: %1; border-radius: 3px; }
)")
                              .arg(c.primary.name(), c.onPrimary.name(), c.primary.darker(115).name(),
                                   rgba(c.onSurface, 0.12), rgba(c.onSurface, 0.38),
                                   c.secondaryContainer.name(), c.onSecondaryContainer.name(),
                                   rgba(c.primary, 0.08), c.onSurface.name())
                              .arg(c.outline.name(), c.surface.name(), c.error.name(), c.onSurfaceVariant.name(),
                                   c.outlineVariant.name(), c.surfaceContainer.name())
                              .arg(c.primaryContainer.name(), c.onPrimaryContainer.name());
    return sheet;
}

} // namespace

void applyTheme(QApplication& app) {
    const ColorScheme& c = scheme();
    // Fusion is drawn by Qt itself and follows the palette, whereas native styles may ignore parts
    // of it.
    app.setStyle(QStringLiteral("Fusion"));
    app.setPalette(paletteOf(c));
    app.setFont(interfaceFont());
    app.setStyleSheet(styleSheetOf(c));
}

} // namespace quorvia
