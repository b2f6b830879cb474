#pragma once

#include "rows_delegate.h"

#include <QLabel>
#include <QString>

class QFont;
class QWidget;

namespace quorvia {

// One line of plain text cut by elideRow to the width it is given (it asks for none); the whole
// text in its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, RowText kind, QWidget* parent);
    const QString& wholeText() const { return whole_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void cut();

    QString whole_;
    RowText kind_;
};

// A wrapping label of plain text (never read as markup), with an optional role of the theme
// ("title", "headline", "muted", "error").
QLabel* makeLabel(const QString& text, QWidget* parent, const char* role = nullptr);

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when cut.
QString elideLines(const QString& text, const QFont& font, int width, int lines);

// A tooltip that shows the whole of `text`, wrapped to the screen (a plain tooltip is one line,
// which a long path runs off the screen); paths break after their separators.
QString wrappingToolTip(const QString& text);
// The text that wrappingToolTip shows.
QString toolTipText(const QString& tooltip);

} // namespace quorvia
