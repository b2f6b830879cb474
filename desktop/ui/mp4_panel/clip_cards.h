#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <optional>

namespace quorvia {

// The buttons at a card's right end.
enum class CardAction { Up, Down, Remove };

// Draws a row of a ClipList as a card: its place in the order, its frame, its name (cut with the
// extension kept) and "length · size · codec · join" beneath, then its buttons.
class ClipCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The space between two cards lies inside each row: a drop between cards lands on one of them.
    static constexpr int gap = 8;
    // Where a card drawn in `row` (the view's rectangle of the row) has its button.
    static QRect actionRect(const QRect& row, CardAction action);
    // Where it draws the clip's frame.
    static QRect thumbnailRect(const QRect& row);
    static QString actionName(CardAction action);
    // Whether the button does something: not while a merge runs, not past either end.
    static bool actionEnabled(const QModelIndex& index, CardAction action);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;
};

// The clips as cards, reordered by dragging a card (an internal move through the model) or by
// Ctrl+Up / Ctrl+Down on the current card; Delete takes it off the list.
class ClipView : public QListView {
    Q_OBJECT
public:
    explicit ClipView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // The button of `action` on the card in `row`, in the viewport's coordinates.
    QRect actionRect(int row, CardAction action) const;

Q_SIGNALS:
    // A card's button was pressed, or its key.
    void actionTriggered(int row, CardAction action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CardAction> actionAt(const QModelIndex& index, const QPoint& at) const;
    void trigger(const QModelIndex& index, CardAction action);
    // Three cards in view at the least, fewer when fewer are listed; more scroll.
    void keepCardsInView();

    QPersistentModelIndex pressedIndex_;
    std::optional<CardAction> pressed_;
};

} // namespace quorvia
