#pragma once

#include "list_roles.h"

#include <QAbstractListModel>

#include <functional>

namespace quorvia {

// A list of rows drawn as a title over a subtitle, built on demand from an index, so that a
// list of 100,000 entries costs nothing until it is scrolled into view.
class RowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        QString title;
        QString subtitle;
        bool highlighted = false;
    };
    using RowAt = std::function<Row(int)>;

    using QAbstractListModel::QAbstractListModel;
    void reset(int count, RowAt rowAt);
    // Redraw every row (the highlighted one changed).
    void touch();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int count_ = 0;
    RowAt rowAt_;
};

} // namespace quorvia
