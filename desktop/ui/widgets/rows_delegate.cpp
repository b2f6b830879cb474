/*
 * Paints list rows from a model's roles: background, focus ring, title, then a wrapped subtitle
 * with the search term marked. sizeHint and paint share the same margins and line heights, so a
 * change to one must be matched in the other or text is clipped.
 */
#include "rows_delegate.h"

#include "list_roles.h"
#include "theme.h"

#include <QPainter>
#include <QTextLayout>

namespace quorvia {

RowsDelegate::RowsDelegate(int subtitleLines, QObject* parent)
    : QStyledItemDelegate(parent), subtitleLines_(subtitleLines) {}

QString RowsDelegate::shownTitle(const QString& title, const QFont& font, int width) {
    // Cut in the middle: the end of a name ("대화 (2)", ".pdf") tells rows apart.
    return QFontMetrics(font).elidedText(title, Qt::ElideMiddle, width);
}

QSize RowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The 16 covers paint's vertical insets, 2 and 6 at both top and bottom; the 4 holds the 2
    // pixel gap under the title and 2 spare. With a font height of 17 and two subtitle lines this
    // gives 16 + 51 + 4 = 71.
    const QFontMetrics metrics(option.font);
    return {200, 16 + metrics.height() * (1 + subtitleLines_) + 4};
}

namespace {

// The line with the first occurrence of `term` (letters without case) drawn bold in `accent`.
void drawMarked(QPainter* painter, const QRect& box, const QString& line, const QString& term, const QColor& accent) {
    // An empty term would be found at position 0, so it is turned into "no match". For "Team
    // notes" and "note", at is 5 and the line is drawn as "Team ", "note" and "s".
    const qsizetype at = term.isEmpty() ? -1 : line.indexOf(term, 0, Qt::CaseInsensitive);
    if (at < 0) {
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
        return;
    }
    const QString before = line.left(at);
    const QString marked = line.mid(at, term.size());
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    QRect rest = box;
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, before);
    // Each piece starts where the previous one ended, so its width must be measured in the font it
    // was drawn with: regular here, bold for the marked part.
    rest.setLeft(rest.left() + QFontMetrics(painter->font()).horizontalAdvance(before));
    painter->save();
    painter->setFont(bold);
    painter->setPen(accent);
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, marked);
    rest.setLeft(rest.left() + QFontMetrics(bold).horizontalAdvance(marked));
    painter->restore();
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, line.mid(at + term.size()));
}

} // namespace

void RowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ColorScheme& c = scheme();
    painter->save();
    const QRect box = option.rect.adjusted(4, 2, -4, -2);
    // The highlight wins over hover, so a highlighted row keeps its colour under the mouse.
    if (index.data(HighlightRole).toBool()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.secondaryContainer);
        painter->drawRoundedRect(box, 12, 12);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(box, c.surfaceContainer);
    }
    // The row the arrow keys are on, while the list has the keyboard.
    if (option.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(c.primary, 2));
        painter->setBrush(Qt::NoBrush);
        // A 2 pixel pen reaches 1 pixel to either side of its path, so the inset of 1 keeps the
        // ring inside the box.
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 12, 12);
    }
    const QRect text = box.adjusted(12, 6, -12, -6);
    const QFontMetrics metrics(option.font);
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(c.onSurface);
    // Measured in the demi-bold font it is drawn with, as regular metrics could let the title
    // overrun.
    const QString title = shownTitle(index.data().toString(), titleFont, text.width());
    painter->drawText(QRect(text.left(), text.top(), text.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);

    // The subtitle wraps onto its lines and the last one is cut with an ellipsis.
    painter->setFont(option.font);
    painter->setPen(c.onSurfaceVariant);
    QString subtitle = index.data(SubtitleRole).toString();
    const QString term = index.data(MatchRole).toString();
    int y = text.top() + metrics.height() + 2;
    QTextLayout layout(subtitle, option.font);
    layout.beginLayout();
    for (int line = 0; line < subtitleLines_; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) {
            break;
        }
        textLine.setLineWidth(text.width());
        QString piece = subtitle.mid(textLine.textStart(), textLine.textLength());
        if (line == subtitleLines_ - 1 && textLine.textStart() + textLine.textLength() < subtitle.size()) {
            piece = metrics.elidedText(subtitle.mid(textLine.textStart()), Qt::ElideRight, text.width());
        }
        // Matching is done per drawn line: each marks its own first occurrence, and a term split
        // by the wrap is not marked.
        drawMarked(painter, QRect(text.left(), y, text.width(), metrics.height()), piece, term, c.primary);
        y += metrics.height();
    }
    layout.endLayout();
    painter->restore();
}

} // namespace quorvia
