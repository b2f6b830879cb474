#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QFontMetricsF;
class QPaintDevice;

namespace quorvia {

// What a row's text is, for what stays whole when it is cut.
enum class RowText {
    Plain,     // cut at the end
    FileName,  // the stem is cut; the extension and a copy's " (2)" stay
    NoteTitle, // a chat's title keeps its room's name and its " (2)"; other titles are cut at the end
    Path,      // cut in the middle: the last folder stays whole as long as it fits
    Middle,    // cut in the middle: its start and its end stay
};

// The one rule by which every list row cuts a line to `width`: at its end, with "…" (a path or a
// line of figures in its middle). The result
// measures at most `width` in `metrics`, which must be those of the device the line is drawn on.
QString elideRow(const QString& text, RowText kind, const QFontMetricsF& metrics, qreal width);

// The text wrapped onto at most `lines` lines of `width` on `device` (a word longer than a line is
// broken anywhere), the last line cut by elideRow when more text follows.
QStringList wrapRow(const QString& text, const QFont& font, QPaintDevice* device, qreal width, int lines);

// Draws `line` in `box` with the first occurrence of `term` (letters without case) bold in `accent`.
void drawMarked(QPainter* painter, const QRect& box, const QString& line, const QString& term, const QColor& accent);

// Draws a two-line row (see list_roles.h): the title on one line, the subtitle on up to `subtitleLines` lines.
class RowsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowsDelegate(RowText titles, int subtitleLines, QObject* parent);
    // The title as a row draws it in `width` pixels on the screen.
    static QString shownTitle(const QString& title, const QFont& font, int width, RowText kind = RowText::NoteTitle);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowText titles_;
    int subtitleLines_;
};

// The style's own one-line rows (icon, selection, style sheet), with the text cut by elideRow.
class ElidingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ElidingDelegate(RowText kind, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowText kind_;
};

} // namespace quorvia
