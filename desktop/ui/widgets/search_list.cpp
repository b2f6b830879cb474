#include "search_list.h"

#include "icons.h"
#include "rows_delegate.h"
#include "search_field.h"
#include "theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvia {

SearchList::SearchList(const QString& hint, RowText titles, int subtitleLines, QAbstractItemModel* model, QWidget* parent)
    : QWidget(parent) {
    list_ = new QListView(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setModel(model);
    list_->setItemDelegate(new RowsDelegate(titles, subtitleLines, list_));
    build(hint, list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { Q_EMIT chosen(index.row()); });
    list_->installEventFilter(this);
}

SearchList::SearchList(const QString& hint, QAbstractItemView* view, QWidget* parent) : QWidget(parent) {
    view->setParent(this);
    build(hint, view);
}

void SearchList::build(const QString& hint, QAbstractItemView* view) {
    view_ = view;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    field_ = new SearchField(this);
    field_->setPlaceholderText(hint);
    field_->addAction(icons::icon(icons::Glyph::Search, scheme().onSurfaceVariant), QLineEdit::LeadingPosition);
    // Escape empties the field, as in every search box.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), field_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, field_, &QLineEdit::clear);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setProperty("role", "muted");
    fieldLine_ = new QHBoxLayout();
    fieldLine_->setContentsMargins(0, 0, 0, 0);
    fieldLine_->addWidget(field_, 1);
    layout->addLayout(fieldLine_);
    layout->addWidget(count_);
    layout->addWidget(view, 1);
}

void SearchList::addBesideField(QWidget* control) {
    control->setParent(this);
    fieldLine_->addWidget(control);
}

bool SearchList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentIndex().isValid()) {
            Q_EMIT chosen(list_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvia
