#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace quorvia {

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
        return parent.isValid() ? 0 : static_cast<int>(done_.size() + rest_.size() - restFrom_);
    }

protected:
    const T& rowAt(int row) const {
        return row < done_.size() ? done_[row] : rest_[restFrom_ + row - done_.size()];
    }
    // Valid between changes (not while they are reported).
    const QList<T>& rows() const { return done_; }

    // `keyOf` gives the unique key of a row; two rows of the same key that compare unequal are one
    // changed row.
    template <typename KeyOf>
    void replaceRows(QList<T> next, KeyOf keyOf) {
        rest_ = std::move(done_);
        done_ = {};
        restFrom_ = 0;
        if (rest_.isEmpty() || next.isEmpty()) {
            if (!rest_.isEmpty()) {
                beginRemoveRows({}, 0, static_cast<int>(rest_.size()) - 1);
                rest_ = {};
                endRemoveRows();
            }
            if (!next.isEmpty()) {
                beginInsertRows({}, 0, static_cast<int>(next.size()) - 1);
                done_ = std::move(next);
                endInsertRows();
            }
            return;
        }
        using Key = std::decay_t<decltype(keyOf(next.constFirst()))>;
        QHash<Key, qsizetype> nextAt;
        nextAt.reserve(next.size());
        for (qsizetype j = 0; j < next.size(); ++j) {
            nextAt.insert(keyOf(next[j]), j);
        }
        done_.reserve(next.size());
        qsizetype j = 0;
        // An old row leaves when the new rows lack it or placed it before the point reached (moved up:
        // it was inserted there).
        const auto leaves = [&](qsizetype i) {
            const auto at = nextAt.constFind(keyOf(rest_[i]));
            return at == nextAt.constEnd() || *at < j;
        };
        while (restFrom_ < rest_.size() || j < next.size()) {
            if (restFrom_ < rest_.size() && j < next.size() && keyOf(rest_[restFrom_]) == keyOf(next[j])) {
                const bool changed = !(rest_[restFrom_] == next[j]);
                done_.append(next[j]);
                ++restFrom_;
                ++j;
                if (changed) {
                    const int row = static_cast<int>(done_.size()) - 1;
                    Q_EMIT dataChanged(index(row, 0), index(row, lastColumn()));
                }
            } else if (restFrom_ < rest_.size() && (j >= next.size() || leaves(restFrom_))) {
                qsizetype end = restFrom_ + 1;
                while (end < rest_.size() && leaves(end)) {
                    ++end;
                }
                const int first = static_cast<int>(done_.size());
                beginRemoveRows({}, first, first + static_cast<int>(end - restFrom_) - 1);
                restFrom_ = end;
                endRemoveRows();
            } else {
                qsizetype end = j + 1;
                while (end < next.size()
                       && (restFrom_ >= rest_.size() || !(keyOf(next[end]) == keyOf(rest_[restFrom_])))) {
                    ++end;
                }
                const int first = static_cast<int>(done_.size());
                beginInsertRows({}, first, first + static_cast<int>(end - j) - 1);
                done_.append(next.mid(j, end - j));
                j = end;
                endInsertRows();
            }
        }
        rest_ = {};
        restFrom_ = 0;
    }

    // All rows anew in another order: one reset instead of a move per row.
    void resetRows(QList<T> next) {
        beginResetModel();
        done_ = std::move(next);
        rest_ = {};
        restFrom_ = 0;
        endResetModel();
    }

    int lastColumn() const { return static_cast<const QAbstractItemModel*>(this)->columnCount() - 1; }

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
    QList<T> done_; // the rows, or while changes are reported the new rows before the point reached
    QList<T> rest_; // while changes are reported: the old rows, of which those from restFrom_ remain
    qsizetype restFrom_ = 0;
};

} // namespace quorvia
