#include "mp4_panel/clip_cards.h"

#include "video/clip_list.h"
#include "widgets/icons.h"
#include "widgets/rows_delegate.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>

#include <algorithm>

namespace quorvia {

namespace {

constexpr int margin = 8;
constexpr int badgeSize = 28;
const QSize thumbnailSize(64, 36);
constexpr int actionSize = 32;

QRect cardOf(const QRect& row) { return row.adjusted(0, ClipCardDelegate::gap / 2, 0, -ClipCardDelegate::gap / 2); }

// The frame as a pixmap, decoded once per clip and kept in Qt's pixmap cache.
QPixmap thumbnailOf(const QModelIndex& index) {
    const QByteArray png = index.data(ClipList::ThumbnailRole).toByteArray();
    if (png.isEmpty()) {
        return {};
    }
    const QString key = QStringLiteral("quorvia-clip-%1-%2").arg(index.data(ClipList::IdRole).toInt()).arg(qHash(png));
    QPixmap frame;
    if (!QPixmapCache::find(key, &frame) && frame.loadFromData(png, "PNG")) {
        QPixmapCache::insert(key, frame);
    }
    return frame;
}

icons::Glyph glyphOf(CardAction action) {
    switch (action) {
    case CardAction::Up: return icons::Glyph::ArrowUp;
    case CardAction::Down: return icons::Glyph::ArrowDown;
    case CardAction::Remove: return icons::Glyph::Close;
    }
    return icons::Glyph::Close;
}

constexpr CardAction allActions[] = {CardAction::Up, CardAction::Down, CardAction::Remove};

} // namespace

QRect ClipCardDelegate::thumbnailRect(const QRect& row) {
    const QRect card = cardOf(row);
    return QRect(card.left() + 12 + badgeSize + margin, card.center().y() - thumbnailSize.height() / 2, thumbnailSize.width(),
                 thumbnailSize.height());
}

QRect ClipCardDelegate::actionRect(const QRect& row, CardAction action) {
    const QRect card = cardOf(row);
    const int fromRight = 2 - static_cast<int>(action); // Up, Down, Remove from left to right
    const int right = card.right() - margin - fromRight * actionSize;
    return QRect(right - actionSize + 1, card.center().y() - actionSize / 2, actionSize, actionSize);
}

QString ClipCardDelegate::actionName(CardAction action) {
    switch (action) {
    case CardAction::Up: return QStringLiteral("위로");
    case CardAction::Down: return QStringLiteral("아래로");
    case CardAction::Remove: return QStringLiteral("목록에서 제거");
    }
    return {};
}

bool ClipCardDelegate::actionEnabled(const QModelIndex& index, CardAction action) {
    // Rows can be dragged only while the list can be edited.
    if (!index.isValid() || !(index.flags() & Qt::ItemIsDragEnabled)) {
        return false;
    }
    switch (action) {
    case CardAction::Up: return index.row() > 0;
    case CardAction::Down: return index.row() < index.model()->rowCount() - 1;
    case CardAction::Remove: return true;
    }
    return false;
}

QSize ClipCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int lines = 2 * QFontMetrics(option.font).height() + 4;
    return {320, std::max({lines, thumbnailSize.height(), actionSize}) + 2 * margin + gap};
}

void ClipCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ColorScheme& c = scheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardOf(option.rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.state & QStyle::State_Selected ? c.secondaryContainer : c.surfaceContainer);
    painter->drawRoundedRect(QRectF(card), 12, 12);
    // The card the keys act on, while the list has the keyboard.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(c.primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 12, 12);
    }

    const QRect inner = card.adjusted(12, margin, -margin, -margin);
    const QRect badge(inner.left(), inner.center().y() - badgeSize / 2, badgeSize, badgeSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.primaryContainer);
    painter->drawEllipse(badge);
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    painter->setFont(bold);
    painter->setPen(c.onPrimaryContainer);
    painter->drawText(badge, Qt::AlignCenter, QString::number(index.row() + 1));

    // The clip's frame, upright, fitted into the height of the two lines beside it.
    const QRect frameBox = thumbnailRect(option.rect);
    const QPixmap frame = thumbnailOf(index);
    if (frame.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.surfaceVariant);
        painter->drawRoundedRect(QRectF(frameBox), 4, 4);
    } else {
        QSize shown = frame.size().scaled(frameBox.size(), Qt::KeepAspectRatio);
        const QRect at(frameBox.center().x() - shown.width() / 2 + 1, frameBox.center().y() - shown.height() / 2 + 1, shown.width(),
                       shown.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(at, frame);
    }

    // Measured on the device drawn on: at another DPI a line measured elsewhere is wider than its box.
    const int textLeft = frameBox.right() + 1 + 12;
    const QRect text(textLeft, inner.top(), actionRect(option.rect, CardAction::Up).left() - 8 - textLeft, inner.height());
    const int lineHeight = QFontMetrics(option.font, painter->device()).height();
    const int top = text.center().y() - lineHeight - 2;
    painter->setPen(c.onSurface);
    painter->drawText(QRect(text.left(), top, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      elideRow(index.data().toString(), RowText::FileName, QFontMetricsF(bold, painter->device()), text.width()));
    // Length, shown size and codec, and whether it joins without re-encoding or why not.
    const QString join = index.data(ClipList::JoinRole).toString();
    const QString detail = index.data(ClipList::DetailRole).toString();
    painter->setFont(option.font);
    painter->setPen(c.onSurfaceVariant);
    painter->drawText(QRect(text.left(), top + lineHeight + 4, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      elideRow(join.isEmpty() ? detail : detail + QStringLiteral(" · ") + join, RowText::Plain,
                               QFontMetricsF(option.font, painter->device()), text.width()));

    for (const CardAction action : allActions) {
        QColor color = c.onSurfaceVariant;
        if (!actionEnabled(index, action)) {
            color.setAlphaF(0.38);
        }
        const QRect box = actionRect(option.rect, action);
        painter->drawPixmap(box.center() - QPoint(9, 9), icons::pixmap(glyphOf(action), color, 20));
    }
    painter->restore();
}

bool ClipCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip) {
        for (const CardAction action : allActions) {
            if (actionRect(option.rect, action).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), actionName(action), view->viewport(), actionRect(option.rect, action));
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index); // the path
}

ClipView::ClipView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new ClipCardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    // The rows are drawn on the page's background; the cards are their own.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setAccessibleName(QStringLiteral("병합 순서"));
    // Not InternalMove, which refuses a drop that no QDrag of this view carries (a test's); the
    // model takes only its own rows, and files from outside go to the panel's drop target.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

void ClipView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ClipView::keepCardsInView);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ClipView::keepCardsInView);
    connect(model, &QAbstractItemModel::modelReset, this, &ClipView::keepCardsInView);
    keepCardsInView();
}

void ClipView::keepCardsInView() {
    const int shown = std::min(model() ? model()->rowCount() : 0, 3);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int card = itemDelegate()->sizeHint(option, {}).height();
    setMinimumHeight(shown * card + 2 * frameWidth());
}

QRect ClipView::actionRect(int row, CardAction action) const {
    return ClipCardDelegate::actionRect(visualRect(model()->index(row, 0)), action);
}

std::optional<CardAction> ClipView::actionAt(const QModelIndex& index, const QPoint& at) const {
    if (index.isValid()) {
        for (const CardAction action : allActions) {
            if (ClipCardDelegate::actionRect(visualRect(index), action).contains(at)) {
                return action;
            }
        }
    }
    return std::nullopt;
}

void ClipView::trigger(const QModelIndex& index, CardAction action) {
    if (ClipCardDelegate::actionEnabled(index, action)) {
        Q_EMIT actionTriggered(index.row(), action);
        if (currentIndex().isValid()) {
            scrollTo(currentIndex()); // a moved card stays current and in view
        }
    }
}

void ClipView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    std::optional<CardAction> action;
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Up) {
        action = CardAction::Up;
    } else if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Down) {
        action = CardAction::Down;
    } else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        action = CardAction::Remove;
    }
    if (!action || !current.isValid()) {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    trigger(current, *action);
}

// A press on a card's button is the button's, not the start of a drag or a selection.
void ClipView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressed_ = event->button() == Qt::LeftButton ? actionAt(index, event->position().toPoint()) : std::nullopt;
    if (pressed_) {
        pressedIndex_ = index;
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ClipView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void ClipView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const CardAction action = *pressed_;
    pressed_.reset();
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index == pressedIndex_ && actionAt(index, event->position().toPoint()) == action) {
        setCurrentIndex(index);
        trigger(index, action);
    }
}

void ClipView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (model() && model()->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(scheme().onSurfaceVariant);
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("MP4 파일을 여러 개 선택하거나 여기로 끌어 놓으세요."));
    }
}

} // namespace quorvia
