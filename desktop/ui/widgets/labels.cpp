#include "labels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace quorvia {

ElidedLabel::ElidedLabel(const QString& text, RowText kind, QWidget* parent) : QLabel(parent), whole_(text), kind_(kind) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    cut();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    cut();
}

// A style sheet's font arrives after construction.
void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        cut();
    }
}

void ElidedLabel::cut() {
    const int width = contentsRect().width() - 2 * margin();
    const QString shown = elideRow(whole_, kind_, QFontMetricsF(font(), this), width);
    if (shown != text()) {
        setText(shown);
    }
}

QLabel* makeLabel(const QString& text, QWidget* parent, const char* role) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (role) {
        l->setProperty("role", role);
    }
    return l;
}

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when cut.
QString elideLines(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0) {
        return text;
    }
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QString out;
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) {
            break;
        }
        textLine.setLineWidth(width);
        if (line == lines - 1 && textLine.textStart() + textLine.textLength() < text.size()) {
            out += metrics.elidedText(text.mid(textLine.textStart()).replace(u'\n', u' '), Qt::ElideRight, width);
        } else {
            out += text.mid(textLine.textStart(), textLine.textLength());
        }
        if (line < lines - 1 && textLine.textStart() + textLine.textLength() < text.size() && !out.endsWith(u'\n')) {
            out += u'\n';
        }
    }
    layout.endLayout();
    return out;
}

QString wrappingToolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QString html = text.toHtmlEscaped();
    // A break may follow each separator, so that a long path wraps.
    html.replace(u'/', QStringLiteral("/\u200b")).replace(u'\\', QStringLiteral("\\\u200b"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + html + QStringLiteral("</p>");
}

QString toolTipText(const QString& tooltip) {
    return QTextDocumentFragment::fromHtml(tooltip).toPlainText().remove(u'\u200b');
}

} // namespace quorvia
