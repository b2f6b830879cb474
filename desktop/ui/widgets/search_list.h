#pragma once

#include "rows_delegate.h"

#include <QWidget>

class QAbstractItemModel;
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
    SearchField* field() const { return field_; }
    QLabel* count() const { return count_; }
    QListView* list() const { return list_; }

Q_SIGNALS:
    void chosen(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SearchField* field_;
    QLabel* count_;
    QListView* list_;
};

} // namespace quorvia
