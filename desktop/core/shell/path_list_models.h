#pragma once

#include "keyed_rows_model.h"
#include "shell/file_rows.h"

#include <QHash>

#include <functional>
#include <QSet>
#include <QStringList>

namespace quorvia {

// The file view's table: a row per file with its name (for a file found by its contents, a line
// of them around the search term beneath), folder, size, date and kind; the selected file and
// those an import brought highlighted. Rows drag out as the files' addresses, to be copied.
class FileListModel : public KeyedRowsModel<FileRow> {
    Q_OBJECT
public:
    explicit FileListModel(QString root, QObject* parent = nullptr);

    // `snippets`: the files found by their contents, with their line; `term` is marked in it.
    // `everywhere`: the rows come from every category, each kind saying its own. `reordered`: the
    // rows are the same in another order (a new sort), taken at once instead of row by row.
    void setFiles(QList<FileRow> files, QHash<QString, QString> snippets = {}, QString term = {},
                  bool everywhere = false, bool reordered = false);
    // The path matches of a list, by a plan that planFiles worked out from fileRows() elsewhere:
    // the long work is done. Taken only while fileRows() are still what it was made from
    // (`from`); else the rows are compared here.
    void setFiles(QList<FileRow> files, const QList<FileRow>& from, const RowsPlan& plan, QString term,
                  bool everywhere);
    static RowsPlan planFiles(const QList<FileRow>& from, const QList<FileRow>& files);
    // More files found by their contents, after the rows shown.
    void appendFiles(const QList<FileRow>& files, const QHash<QString, QString>& snippets);
    // What brings the next page of files when the view scrolls to the end; none when all are shown.
    void setMore(std::function<void()> next);

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QStringList files() const;
    const QList<FileRow>& fileRows() const { return rows(); }
    int rowOf(const QString& path) const;
    void setHighlighted(QSet<QString> files);
    // Whether any row shows a line of its contents under its name.
    bool hasSnippets() const { return !snippets_.isEmpty(); }
    // Takes out the rows of these files, each given with the row it had (where it is looked for first).
    void removeFiles(const QList<std::pair<int, QString>>& files);
    // Told of each row the view draws (its name asked), so that its file can be looked at then.
    void setOnShown(std::function<void(int row, const QString& path)> shown) { onShown_ = std::move(shown); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    QString kindOf(const FileRow& row) const;

    QString root_;
    QSet<QString> highlighted_;
    QHash<QString, QString> snippets_;
    QString term_;
    bool everywhere_ = false;
    std::function<void()> more_;
    std::function<void(int, const QString&)> onShown_;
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
