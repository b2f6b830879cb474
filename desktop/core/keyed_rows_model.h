#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <vector>

namespace quorvia {

// How one list of rows becomes another: runs of rows that stay, change, leave or come, in order.
// Made from the two lists alone, so that it can be worked out away from the model's thread.
struct RowsPlan {
    enum Kind : quint8 { Keep, Change, Remove, Insert };
    struct Step {
        Kind kind;
        qsizetype count;
    };
    std::vector<Step> steps;

    void add(Kind kind, qsizetype count) {
        if (!steps.empty() && steps.back().kind == kind) {
            steps.back().count += count;
        } else {
            steps.push_back({kind, count});
        }
    }
};

// A list model of rows with unique keys whose new contents arrive whole and are applied by rows:
// runs of rows that left are removed, runs that came are inserted, rows that stayed but changed
// are reported changed; never a reset, so the view keeps its scroll position, its current row and
// its persistent indexes. While the changes are reported the rows are the new ones before the
// point reached and the old ones after it, so that each step costs what it changes, not the length
// of the list (100,000 single-row removals from one list would move its tail each time).
template <typename T>
class KeyedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(reported() + rest_.size() - restFrom_);
    }

    // The plan that turns `rows` into `next`; `keyOf` gives the unique key of a row, and two rows of
    // the same key that compare unequal are one changed row. Any thread.
    template <typename KeyOf>
    static RowsPlan planRows(const QList<T>& rows, const QList<T>& next, KeyOf keyOf) {
        RowsPlan plan;
        if (rows.isEmpty() || next.isEmpty()) {
            if (!rows.isEmpty()) {
                plan.add(RowsPlan::Remove, rows.size());
            }
            if (!next.isEmpty()) {
                plan.add(RowsPlan::Insert, next.size());
            }
            return plan;
        }
        using Key = std::decay_t<decltype(keyOf(next.constFirst()))>;
        QHash<Key, qsizetype> nextAt;
        nextAt.reserve(next.size());
        for (qsizetype j = 0; j < next.size(); ++j) {
            nextAt.insert(keyOf(next[j]), j);
        }
        qsizetype i = 0;
        qsizetype j = 0;
        // An old row leaves when the new rows lack it or placed it before the point reached (moved up:
        // it was inserted there).
        const auto leaves = [&](qsizetype at) {
            const auto found = nextAt.constFind(keyOf(rows[at]));
            return found == nextAt.constEnd() || *found < j;
        };
        while (i < rows.size() || j < next.size()) {
            if (i < rows.size() && j < next.size() && keyOf(rows[i]) == keyOf(next[j])) {
                plan.add(rows[i] == next[j] ? RowsPlan::Keep : RowsPlan::Change, 1);
                ++i;
                ++j;
            } else if (i < rows.size() && (j >= next.size() || leaves(i))) {
                qsizetype end = i + 1;
                while (end < rows.size() && leaves(end)) {
                    ++end;
                }
                plan.add(RowsPlan::Remove, end - i);
                i = end;
            } else {
                qsizetype end = j + 1;
                while (end < next.size() && (i >= rows.size() || !(keyOf(next[end]) == keyOf(rows[i])))) {
                    ++end;
                }
                plan.add(RowsPlan::Insert, end - j);
                j = end;
            }
        }
        return plan;
    }

protected:
    const T& rowAt(int row) const {
        return row < reported() ? done_[row] : rest_[restFrom_ + row - reported()];
    }
    // Valid between changes (not while they are reported).
    const QList<T>& rows() const { return done_; }

    template <typename KeyOf>
    void replaceRows(QList<T> next, KeyOf keyOf) {
        const RowsPlan plan = planRows(done_, next, keyOf);
        applyRows(std::move(next), plan);
    }

    // Reports the plan's steps one by one, each costing what it changes, not the length of the
    // list: the new rows are taken whole, the old ones stay until the point reached.
    void applyRows(QList<T> next, const RowsPlan& plan) {
        rest_ = std::exchange(done_, std::move(next));
        restFrom_ = 0;
        reported_ = 0;
        for (const RowsPlan::Step& step : plan.steps) {
            const int first = static_cast<int>(reported_);
            const int last = first + static_cast<int>(step.count) - 1;
            switch (step.kind) {
            case RowsPlan::Keep:
                reported_ += step.count;
                restFrom_ += step.count;
                break;
            case RowsPlan::Change:
                reported_ += step.count;
                restFrom_ += step.count;
                Q_EMIT dataChanged(index(first, 0), index(last, lastColumn()));
                break;
            case RowsPlan::Remove:
                beginRemoveRows({}, first, last);
                restFrom_ += step.count;
                endRemoveRows();
                break;
            case RowsPlan::Insert:
                beginInsertRows({}, first, last);
                reported_ += step.count;
                endInsertRows();
                break;
            }
        }
        rest_ = {};
        restFrom_ = 0;
        reported_ = -1;
    }

    // All rows anew in another order: one reset instead of a move per row.
    void resetRows(QList<T> next) {
        beginResetModel();
        done_ = std::move(next);
        rest_ = {};
        restFrom_ = 0;
        reported_ = -1;
        endResetModel();
    }

    int lastColumn() const { return static_cast<const QAbstractItemModel*>(this)->columnCount() - 1; }

    void removeRowAt(int row) {
        beginRemoveRows({}, row, row);
        done_.removeAt(row);
        endRemoveRows();
    }

    void appendRows(const QList<T>& more) {
        if (more.isEmpty()) {
            return;
        }
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
        done_ += more;
        endInsertRows();
    }

private:
    // How many of the new rows were reported while changes are; between changes all of them.
    qsizetype reported() const { return reported_ < 0 ? done_.size() : reported_; }

    QList<T> done_; // the rows; while changes are reported the new rows, of which the first reported_ count
    QList<T> rest_; // while changes are reported: the old rows, of which those from restFrom_ remain
    qsizetype restFrom_ = 0;
    qsizetype reported_ = -1;
};

} // namespace quorvia
