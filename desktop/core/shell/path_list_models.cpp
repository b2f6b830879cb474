#include "shell/path_list_models.h"

#include "list_roles.h"
#include "platform/platform.h"
#include "workspace/file_view.h"

#include <QDateTime>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace quorvia {

namespace {

const auto byPath = [](const QString& path) -> const QString& { return path; };
const auto byFile = [](const FileRow& row) -> const QString& { return row.path; };

} // namespace

FileListModel::FileListModel(QString root, QObject* parent) : KeyedRowsModel(parent), root_(std::move(root)) {}

void FileListModel::setFiles(QList<FileRow> files, QHash<QString, QString> snippets, QString term, bool everywhere,
                             bool reordered) {
    // A kept row whose line changes is redrawn by the model's row comparison: the key is the
    // path, so the line is set first and every kept row that has one is reported.
    const bool linesChanged = snippets != snippets_ || term != term_ || everywhere != everywhere_;
    snippets_ = std::move(snippets);
    term_ = std::move(term);
    everywhere_ = everywhere;
    if (reordered) {
        resetRows(std::move(files));
        return;
    }
    replaceRows(std::move(files), byFile);
    if (linesChanged && rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, lastColumn()));
    }
}

void FileListModel::setHighlighted(QSet<QString> files) {
    if (files == highlighted_) {
        return;
    }
    highlighted_ = std::move(files);
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, lastColumn()), {HighlightRole});
    }
}

void FileListModel::setFiles(QList<FileRow> files, const QList<FileRow>& from, const RowsPlan& plan, QString term,
                             bool everywhere) {
    if (from.constData() != rows().constData() || from.size() != rows().size()) {
        setFiles(std::move(files), {}, std::move(term), everywhere);
        return;
    }
    const bool linesChanged = !snippets_.isEmpty() || term != term_ || everywhere != everywhere_;
    snippets_.clear();
    term_ = std::move(term);
    everywhere_ = everywhere;
    applyRows(std::move(files), plan);
    if (linesChanged && rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, lastColumn()));
    }
}

RowsPlan FileListModel::planFiles(const QList<FileRow>& from, const QList<FileRow>& files) {
    return planRows(from, files, byFile);
}

void FileListModel::removeFiles(const QList<std::pair<int, QString>>& files) {
    for (const auto& [hint, path] : files) {
        // Rows may have left before it: it is at its row or above.
        for (int row = std::min(hint, rowCount() - 1); row >= 0; --row) {
            if (rowAt(row).path == path) {
                removeRowAt(row);
                break;
            }
        }
    }
}

void FileListModel::appendFiles(const QList<FileRow>& files, const QHash<QString, QString>& snippets) {
    snippets_.insert(snippets);
    appendRows(files);
}

QStringList FileListModel::files() const {
    QStringList paths;
    paths.reserve(rows().size());
    for (const FileRow& row : rows()) {
        paths << row.path;
    }
    return paths;
}

int FileListModel::rowOf(const QString& path) const {
    const auto at = std::find_if(rows().cbegin(), rows().cend(), [&path](const FileRow& row) { return row.path == path; });
    return at == rows().cend() ? -1 : static_cast<int>(at - rows().cbegin());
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

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fileColumnCount; }

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return KeyedRowsModel::headerData(section, orientation, role);
    }
    switch (static_cast<FileColumn>(section)) {
    case FileColumn::Name:
        return QStringLiteral("이름");
    case FileColumn::Folder:
        return QStringLiteral("폴더");
    case FileColumn::Size:
        return QStringLiteral("크기");
    case FileColumn::Modified:
        return QStringLiteral("수정한 날짜");
    case FileColumn::Kind:
        return QStringLiteral("종류");
    }
    return {};
}

// The kind as the extension says it; in a search of every category, the category first.
QString FileListModel::kindOf(const FileRow& row) const {
    const QString extension = fileExtension(row.path).toUpper();
    if (row.other) {
        return extension.isEmpty() ? QStringLiteral("기타 파일") : QStringLiteral("기타 파일 · %1").arg(extension);
    }
    const QString kind = QStringLiteral("%1 파일").arg(extension);
    if (everywhere_) {
        if (const std::optional<QString> category = categoryOfExtension(extension.toLower())) {
            return *category + QStringLiteral(" · ") + kind;
        }
    }
    return kind;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const FileRow& row = rowAt(index.row());
    const QString& path = row.path;
    const auto column = static_cast<FileColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case FileColumn::Name:
            if (onShown_) {
                onShown_(index.row(), path);
            }
            return rules().basename(path);
        case FileColumn::Folder:
            return rules().relative(root_, rules().dirname(path));
        case FileColumn::Size:
            return row.size < 0 ? QString() : sizeLine(row.size);
        case FileColumn::Modified:
            return row.size < 0 ? QString() : modifiedLine(row.modified);
        case FileColumn::Kind:
            return kindOf(row);
        }
        return {};
    case Qt::ToolTipRole:
        return column == FileColumn::Name || column == FileColumn::Folder ? QVariant(rules().relative(root_, path))
                                                                          : QVariant();
    case Qt::TextAlignmentRole:
        return column == FileColumn::Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case SubtitleRole:
        return column == FileColumn::Name ? snippets_.value(path) : QString();
    case MatchRole:
        return column == FileColumn::Name && snippets_.contains(path) ? QVariant(term_) : QVariant();
    case HighlightRole:
        return highlighted_.contains(path);
    case PathRole:
        return path;
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

QStringList FileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// The files themselves, for another program to copy: a drag never moves a file out of the root.
QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> picked;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < rowCount() && !picked.contains(index.row())) {
            picked << index.row();
        }
    }
    std::sort(picked.begin(), picked.end());
    QList<QUrl> urls;
    for (const int row : std::as_const(picked)) {
        urls << QUrl::fromLocalFile(rowAt(row).path);
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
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
