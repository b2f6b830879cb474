#pragma once

#include <QStyledItemDelegate>

namespace quorvia {

// Draws a two-line row (see list_roles.h): the title on one line, the subtitle on up to `subtitleLines` lines.
class RowsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowsDelegate(int subtitleLines, QObject* parent);
    // The title as a row draws it in `width` pixels.
    static QString shownTitle(const QString& title, const QFont& font, int width);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int subtitleLines_;
};

} // namespace quorvia
