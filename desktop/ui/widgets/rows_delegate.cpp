#include "rows_delegate.h"

#include "list_roles.h"
#include "theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace quorvia {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// Where the end that a cut keeps begins: a copy's " (2)", and after it a file's extension.
qsizetype keptEnd(const QString& text, RowText kind) {
    if (kind == RowText::Plain) {
        return text.size();
    }
    qsizetype end = text.size();
    if (kind == RowText::FileName) {
        // ".bashrc" is all stem; "v1.2 final" has no extension.
        const qsizetype dot = text.lastIndexOf(u'.');
        if (dot > 0 && text.size() - dot <= 6 && !text.mid(dot).contains(u' ')) {
            end = dot;
        }
    }
    static const QRegularExpression copy(QStringLiteral(" \\(\\d+\\)$"));
    const QRegularExpressionMatch numbered = copy.match(text.left(end));
    return numbered.hasMatch() ? numbered.capturedStart() : end;
}

// The start of `head` up to `cut`, without the spaces and separators that would stand before "…".
QString startOf(const QString& head, qsizetype cut) {
    static const QString separators = QStringLiteral(" _-.\u00b7");
    while (cut > 0 && (head[cut - 1].isSpace() || separators.contains(head[cut - 1]))) {
        --cut;
    }
    return head.left(cut);
}

// The longest start of `head` (whole letters), "…" and `tail` that fit, or nothing when not even
// "…" and `tail` do.
QString cutHead(const QString& head, const QString& tail, const QFontMetricsF& metrics, qreal width) {
    QList<qsizetype> cuts{0};
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, head);
    while (letters.toNextBoundary() > 0) {
        cuts << letters.position();
    }
    auto shown = [&](qsizetype cut) { return startOf(head, cut) + ellipsis + tail; };
    if (metrics.horizontalAdvance(shown(0)) > width) {
        return {};
    }
    // The widths grow with the cut: the last cut that fits.
    const auto fits = std::partition_point(cuts.begin() + 1, cuts.end(),
                                           [&](qsizetype cut) { return metrics.horizontalAdvance(shown(cut)) <= width; });
    return shown(*(fits - 1));
}

QString cutAtEnd(const QString& text, RowText kind, const QFontMetricsF& metrics, qreal width) {
    const qsizetype end = keptEnd(text, kind);
    if (end > 0 && end < text.size()) {
        const QString kept = cutHead(text.left(end), text.mid(end), metrics, width);
        if (!kept.isEmpty()) {
            return kept;
        }
    }
    const QString cut = cutHead(text, QString(), metrics, width);
    return cut.isEmpty() && metrics.horizontalAdvance(ellipsis) <= width ? ellipsis : cut;
}

} // namespace

QString elideRow(const QString& text, RowText kind, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    if (kind == RowText::Path) {
        // "PDF/2024/3월 자료 보관" → "PDF/20…/3월 자료 보관": folders that share a start differ at their end.
        const qsizetype last = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
        if (last > 0) {
            const QString kept = cutHead(text.left(last), text.mid(last), metrics, width);
            if (!kept.isEmpty()) {
                return kept;
            }
        }
    }
    if (kind == RowText::Path || kind == RowText::Middle) {
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    }
    if (kind == RowText::NoteTitle) {
        // A chat exported by the PC program is titled "카카오톡 · KakaoTalk_Chat_<room>_<time>": the
        // program's prefix says what "카카오톡" says already and goes first, then the time is cut.
        static const QRegularExpression exported(QStringLiteral("^(카카오톡 · )KakaoTalk_Chat_(.+)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch chat = exported.match(text);
        if (chat.hasMatch()) {
            const QString shorter = chat.captured(1) + chat.captured(2);
            return metrics.horizontalAdvance(shorter) <= width ? shorter : cutAtEnd(shorter, kind, metrics, width);
        }
    }
    return cutAtEnd(text, kind, metrics, width);
}

QStringList wrapRow(const QString& text, const QFont& font, QPaintDevice* device, qreal width, int lines) {
    QStringList shown;
    const QFontMetricsF metrics(font, device);
    QTextLayout layout(text, font, device);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) {
            break;
        }
        textLine.setLineWidth(width);
        const qsizetype start = textLine.textStart();
        if (line == lines - 1 && start + textLine.textLength() < text.size()) {
            shown << elideRow(text.mid(start), RowText::Plain, metrics, width);
        } else {
            shown << text.mid(start, textLine.textLength());
        }
    }
    layout.endLayout();
    return shown;
}

RowsDelegate::RowsDelegate(RowText titles, int subtitleLines, QObject* parent)
    : QStyledItemDelegate(parent), titles_(titles), subtitleLines_(subtitleLines) {}

QString RowsDelegate::shownTitle(const QString& title, const QFont& font, int width, RowText kind) {
    return elideRow(title, kind, QFontMetricsF(font), width);
}

QSize RowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The 16 covers paint's vertical insets, 2 and 6 at both top and bottom; the 4 holds the 2
    // pixel gap under the title and 2 spare. With a font height of 17 and two subtitle lines this
    // gives 16 + 51 + 4 = 71.
    const QFontMetrics metrics(option.font);
    return {200, 16 + metrics.height() * (1 + subtitleLines_) + 4};
}

void drawMarked(QPainter* painter, const QRect& box, const QString& line, const QString& term, const QColor& accent) {
    const qsizetype at = term.isEmpty() ? -1 : line.indexOf(term, 0, Qt::CaseInsensitive);
    if (at < 0) {
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
        return;
    }
    const QString before = line.left(at);
    const QString marked = line.mid(at, term.size());
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    QRectF rest = box;
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, before);
    rest.setLeft(rest.left() + QFontMetricsF(painter->font(), painter->device()).horizontalAdvance(before));
    painter->save();
    painter->setFont(bold);
    painter->setPen(accent);
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, marked);
    rest.setLeft(rest.left() + QFontMetricsF(bold, painter->device()).horizontalAdvance(marked));
    painter->restore();
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, line.mid(at + term.size()));
}

void RowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ColorScheme& c = scheme();
    painter->save();
    const QRect box = option.rect.adjusted(4, 2, -4, -2);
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
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 12, 12);
    }
    // Measured on the device drawn on: at another DPI a line measured elsewhere is wider than its box.
    const QRect text = box.adjusted(12, 6, -12, -6);
    const int lineHeight = QFontMetrics(option.font, painter->device()).height();
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(c.onSurface);
    const QString title = elideRow(index.data().toString(), titles_, QFontMetricsF(titleFont, painter->device()), text.width());
    painter->drawText(QRect(text.left(), text.top(), text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, title);

    painter->setFont(option.font);
    painter->setPen(c.onSurfaceVariant);
    const QString term = index.data(MatchRole).toString();
    int y = text.top() + lineHeight + 2;
    for (const QString& line :
         wrapRow(index.data(SubtitleRole).toString(), option.font, painter->device(), text.width(), subtitleLines_)) {
        drawMarked(painter, QRect(text.left(), y, text.width(), lineHeight), line, term, c.primary);
        y += lineHeight;
    }
    painter->restore();
}

ElidingDelegate::ElidingDelegate(RowText kind, QObject* parent) : QStyledItemDelegate(parent), kind_(kind) {}

void ElidingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws the text inside this box, less a margin on each side.
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    item.text = elideRow(item.text, kind_, QFontMetricsF(item.font, painter->device()), box.width() - 2 * margin);
    item.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

} // namespace quorvia
