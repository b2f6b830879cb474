#pragma once

#include "rows_delegate.h"

#include <QWidget>

class QAbstractItemModel;
class QAbstractItemView;
class QHBoxLayout;
class QLabel;
class QListView;

namespace quorvia {

class SearchField;

// A search field over a count line over a list of two-line rows (see list_roles.h) whose titles
// are `titles`. A row is chosen by a click or, from the keyboard, by Enter on the current row (the
// arrow keys move it).
class SearchList : public QWidget {
    Q_OBJECT
public:
    SearchList(const QString& hint, RowText titles, int subtitleLines, QAbstractItemModel* model, QWidget* parent);
    // The same over a view of the caller's, which says itself how its rows are chosen.
    SearchList(const QString& hint, QAbstractItemView* view, QWidget* parent);
    SearchField* field() const { return field_; }
    QLabel* count() const { return count_; }
    QListView* list() const { return list_; }
    QAbstractItemView* view() const { return view_; }
    // A control on the field's line, after it.
    void addBesideField(QWidget* control);

Q_SIGNALS:
    void chosen(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QString& hint, QAbstractItemView* view);

    SearchField* field_;
    QLabel* count_;
    QListView* list_ = nullptr;
    QAbstractItemView* view_;
    QHBoxLayout* fieldLine_;
};

} // namespace quorvia
