#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;

namespace quorvia {

class RowsModel;

// A search field over a count line over a list of two-line rows.
class SearchList : public QWidget {
    Q_OBJECT
public:
    SearchList(const QString& hint, int subtitleLines, QWidget* parent);
    QLineEdit* field() const { return field_; }
    QLabel* count() const { return count_; }
    QListView* list() const { return list_; }
    RowsModel* rows() const { return rows_; }

private:
    QLineEdit* field_;
    QLabel* count_;
    QListView* list_;
    RowsModel* rows_;
};

} // namespace quorvia
