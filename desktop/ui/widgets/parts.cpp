/*
 * Builds themed buttons, dividers and a search panel whose parts are reached through accessors.
 * Looks come from the dynamic properties "kind" and "role", which the style sheet's selectors
 * match.
 */
#include "parts.h"

#include "icons.h"
#include "rows.h"
#include "theme.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvia {

QPushButton* makeButton(const QString& text, const char* kind, QWidget* parent, std::optional<icons::Glyph> glyph,
                        const QColor& iconColor) {
    auto* b = glyph ? new QPushButton(icons::icon(*glyph, iconColor, 18), text, parent) : new QPushButton(text, parent);
    b->setProperty("kind", kind);
    b->setCursor(Qt::PointingHandCursor);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then press
    // one.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("role", "divider");
    // Only the thickness is fixed; the layout decides the length.
    if (orientation == Qt::Vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

SearchList::SearchList(const QString& hint, int subtitleLines, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(hint);
    field_->addAction(icons::icon(icons::Glyph::Search, scheme().onSurfaceVariant), QLineEdit::LeadingPosition);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setProperty("role", "muted");
    list_ = new QListView(this);
    list_->setFrameShape(QFrame::NoFrame);
    // The view may reuse one row's size for all, so rows must not differ in height.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_ = new RowsModel(this);
    list_->setModel(rows_);
    // The view does not take ownership of a delegate, so list_ is passed as its parent to have it
    // deleted along with the list.
    list_->setItemDelegate(new RowsDelegate(subtitleLines, list_));
    layout->addWidget(field_);
    layout->addWidget(count_);
    layout->addWidget(list_, 1);
}

} // namespace quorvia
