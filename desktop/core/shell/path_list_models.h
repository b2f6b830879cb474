#pragma once

#include "keyed_rows_model.h"

#include <QHash>

#include <functional>
#include <QSet>
#include <QStringList>

namespace quorvia {

// The file view's list: a row per file (its name over its path relative to the root, or for a
// file found by its contents a line of them around the search term), the selected file and
// those an import brought highlighted.
class FileListModel : public KeyedRowsModel<QString> {
    Q_OBJECT
public:
    explicit FileListModel(QString root, QObject* parent = nullptr);

    // `snippets`: the files found by their contents, with their line; `term` is marked in it.
    void setFiles(QStringList files, QHash<QString, QString> snippets = {}, QString term = {});
    // More files found by their contents, after the rows shown.
    void appendFiles(const QStringList& files, const QHash<QString, QString>& snippets);
    // What brings the next page of files when the view scrolls to the end; none when all are shown.
    void setMore(std::function<void()> next);

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const QStringList& files() const { return rows(); }
    void setHighlighted(QSet<QString> files);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString root_;
    QSet<QString> highlighted_;
    QHash<QString, QString> snippets_;
    QString term_;
    std::function<void()> more_;
};

// The folder pane: "루트 전체" (an empty path), then the category's folders.
class FolderListModel : public KeyedRowsModel<QString> {
    Q_OBJECT
public:
    explicit FolderListModel(QString root, QObject* parent = nullptr);

    void setFolders(const QStringList& folders);
    // The row of a folder, 0 for the whole root (nothing), -1 when the folder is not listed.
    int rowOf(const std::optional<QString>& folder) const;

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString root_;
};

} // namespace quorvia
