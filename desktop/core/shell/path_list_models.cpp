#include "shell/path_list_models.h"

#include "list_roles.h"
#include "platform/platform.h"

namespace quorvia {

namespace {

const auto byPath = [](const QString& path) -> const QString& { return path; };

} // namespace

FileListModel::FileListModel(QString root, QObject* parent) : KeyedRowsModel(parent), root_(std::move(root)) {}

void FileListModel::setFiles(QStringList files, QHash<QString, QString> snippets, QString term) {
    // A kept row whose line changes is redrawn by the model's row comparison: the key is the
    // path, so the line is set first and every kept row that has one is reported.
    const bool linesChanged = snippets != snippets_ || term != term_;
    snippets_ = std::move(snippets);
    term_ = std::move(term);
    replaceRows(std::move(files), byPath);
    if (linesChanged && rowCount() > 0) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SubtitleRole, MatchRole, Qt::ToolTipRole});
    }
}

void FileListModel::setHighlighted(QSet<QString> files) {
    if (files == highlighted_) {
        return;
    }
    highlighted_ = std::move(files);
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {HighlightRole});
    }
}

void FileListModel::appendFiles(const QStringList& files, const QHash<QString, QString>& snippets) {
    snippets_.insert(snippets);
    appendRows(files);
}

void FileListModel::setMore(std::function<void()> next) { more_ = std::move(next); }

bool FileListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && more_; }

void FileListModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        // Asked once per page: the next page says whether another follows.
        const std::function<void()> next = std::exchange(more_, {});
        next();
    }
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const QString& path = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // A document found by its text shows where it lies, the line of its text beneath.
        return snippets_.contains(path) ? rules().relative(root_, path) : rules().basename(path);
    case Qt::ToolTipRole:
        return snippets_.contains(path) ? rules().relative(root_, path) : rules().basename(path);
    case SubtitleRole:
        return snippets_.value(path, rules().relative(root_, path));
    case MatchRole:
        return snippets_.contains(path) ? QVariant(term_) : QVariant();
    case HighlightRole:
        return highlighted_.contains(path);
    case PathRole:
        return path;
    default:
        return {};
    }
}

FolderListModel::FolderListModel(QString root, QObject* parent) : KeyedRowsModel(parent), root_(std::move(root)) {
    setFolders({});
}

void FolderListModel::setFolders(const QStringList& folders) {
    QStringList rows{QString()};
    rows += folders;
    replaceRows(std::move(rows), byPath);
}

int FolderListModel::rowOf(const std::optional<QString>& folder) const {
    if (!folder) {
        return 0;
    }
    const qsizetype row = rows().indexOf(*folder);
    return row > 0 ? static_cast<int>(row) : -1;
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const QString& path = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return path.isEmpty() ? QStringLiteral("루트 전체") : rules().relative(root_, path);
    case Qt::ToolTipRole: // the whole path, where the pane cuts the name
    case PathRole:
        return path;
    default:
        return {};
    }
}

} // namespace quorvia
