/*
 * Serves a flat list whose rows come from a callback, replaced together with the count inside one
 * model reset.
 */
#include "rows_model.h"

namespace quorvia {

void RowsModel::reset(int count, RowAt rowAt) {
    beginResetModel();
    count_ = count;
    rowAt_ = std::move(rowAt);
    endResetModel();
}

void RowsModel::touch() {
    if (count_ > 0) {
        Q_EMIT dataChanged(index(0), index(count_ - 1));
    }
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) {
        return {};
    }
    // The callback runs on each data call, once per role asked for, so it should stay cheap.
    const Row row = rowAt_(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case HighlightRole:
        return row.highlighted;
    default:
        return {};
    }
}

} // namespace quorvia
