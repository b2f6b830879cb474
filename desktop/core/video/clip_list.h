#pragma once

#include "json_file.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QSize>
#include <QStringList>

#include <optional>

namespace quorvia {

// The clips of a merge in play order, as a list model: each row a file with what its probe told
// (length, shown size, codec), a thumbnail, and whether it joins the first without re-encoding.
// Rows move (beginMoveRows) rather than being rebuilt, by a drag within a view or by command.
class ClipList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        ThumbnailRole, // PNG bytes; empty until grabbed
        DetailRole,    // "0:12 · 1080×1920 · HEVC", or what is still to come, or why it failed
        JoinRole,      // "그대로 이어 붙입니다" or "다시 인코딩: <reason>"; empty while unknown
        CopyableRole,  // bool: joins without re-encoding
        IdRole,
    };

    struct Described {
        Json probe;
        QByteArray thumbnail;
    };

    explicit ClipList(QObject* parent = nullptr);

    const QStringList& paths() const { return paths_; }
    int id(int row) const { return rows_.at(row).id; }
    // The row of a clip's id, or -1 once it left the list.
    int rowOf(int id) const;

    void append(const QStringList& paths);
    void removeAt(int row);
    // Moves one row to the place `to` (counted before the move); false when out of range.
    bool moveTo(int from, int to);
    // What the probe and the thumbnail told of the clip `id`; `failure` when it could not be read.
    void describe(int id, const Described& described);
    void fail(int id, const QString& failure);
    // While false, rows can't be dragged (a merge runs).
    void setMovable(bool movable);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool moveRows(const QModelIndex& source, int row, int count, const QModelIndex& target, int child) override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    // "1:05", "1:02:03"
    static QString durationText(double seconds);

Q_SIGNALS:
    // The order or the membership changed (not a description).
    void orderChanged();

private:
    struct Row {
        int id = 0;
        QString path;
        std::optional<Json> probe;
        QByteArray thumbnail;
        QString failure;
    };
    QString detail(const Row& row) const;
    // Against the first row's probe; nothing while either is unknown.
    std::optional<QString> blocker(const Row& row) const;
    void joinsChanged();

    QList<Row> rows_;
    QStringList paths_;
    int next_ = 1;
    bool movable_ = true;
};

} // namespace quorvia
