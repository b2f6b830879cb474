#include "video/clip_list.h"

#include "platform/platform.h"
#include "video/media_probe.h"

#include <QMimeData>

#include <cmath>

namespace quorvia {

namespace {

const QString rowsType = QStringLiteral("application/x-quorvia-clip-row");

QString codecName(const Json& name) {
    if (name == "h264") {
        return QStringLiteral("H.264");
    }
    if (name == "hevc") {
        return QStringLiteral("HEVC");
    }
    return name.is_string() ? fromUtf8(name.get<std::string>()).toUpper() : QStringLiteral("?");
}

} // namespace

ClipList::ClipList(QObject* parent) : QAbstractListModel(parent) {}

int ClipList::rowOf(int id) const {
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) {
            return i;
        }
    }
    return -1;
}

void ClipList::append(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + paths.size() - 1));
    for (const QString& path : paths) {
        rows_.append(Row{next_++, path, std::nullopt, {}, {}});
        paths_.append(path);
    }
    endInsertRows();
    Q_EMIT orderChanged();
}

void ClipList::removeAt(int row) {
    if (row < 0 || row >= rows_.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    paths_.removeAt(row);
    endRemoveRows();
    if (row == 0) {
        joinsChanged(); // the others are compared with a new first
    }
    Q_EMIT orderChanged();
}

bool ClipList::moveTo(int from, int to) {
    if (from < 0 || from >= rows_.size() || to < 0 || to > rows_.size() || to == from || to == from + 1) {
        return false;
    }
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
    const int landing = to > from ? to - 1 : to;
    rows_.move(from, landing);
    paths_.move(from, landing);
    endMoveRows();
    if (from == 0 || landing == 0) {
        joinsChanged();
    }
    Q_EMIT orderChanged();
    return true;
}

void ClipList::describe(int id, const Described& described) {
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    rows_[row].probe = described.probe;
    rows_[row].thumbnail = described.thumbnail;
    if (row == 0) {
        joinsChanged();
    } else {
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void ClipList::fail(int id, const QString& failure) {
    const int row = rowOf(id);
    if (row >= 0) {
        rows_[row].failure = failure;
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void ClipList::setMovable(bool movable) {
    if (movable != movable_) {
        movable_ = movable;
        if (!rows_.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size() - 1)), {});
        }
    }
}

void ClipList::joinsChanged() {
    if (!rows_.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size() - 1)));
    }
}

QString ClipList::durationText(double seconds) {
    const qint64 whole = std::llround(std::max(0.0, seconds));
    const qint64 hours = whole / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(hours ? (whole / 60) % 60 : whole / 60, hours ? 2 : 1, 10, QChar(u'0')).arg(whole % 60, 2, 10, QChar(u'0'));
    return hours ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
}

QString ClipList::detail(const Row& row) const {
    if (!row.failure.isEmpty()) {
        return row.failure;
    }
    if (!row.probe) {
        return QStringLiteral("정보 읽는 중…");
    }
    const Json& video = media_probe::firstVideo(*row.probe);
    QStringList parts;
    try {
        parts << durationText(media_probe::duration(*row.probe));
    } catch (const std::exception&) {
        parts << QStringLiteral("길이 모름");
    }
    try {
        const QSize shown = media_probe::shownSize(video);
        parts << QStringLiteral("%1×%2").arg(shown.width()).arg(shown.height());
    } catch (const std::exception&) {
        parts << QStringLiteral("크기 모름");
    }
    parts << codecName(media_probe::member(video, "codec_name"));
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> ClipList::blocker(const Row& row) const {
    if (!row.failure.isEmpty()) {
        return row.failure;
    }
    if (!row.probe || !rows_.first().probe) {
        return std::nullopt;
    }
    try {
        return media_probe::copyBlocker(*rows_.first().probe, *row.probe);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

int ClipList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

QVariant ClipList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rules().basename(row.path);
    case Qt::ToolTipRole:
    case PathRole:
        return row.path;
    case ThumbnailRole:
        return row.thumbnail;
    case DetailRole:
        return detail(row);
    case JoinRole: {
        const std::optional<QString> reason = blocker(row);
        if (!reason) {
            return QString();
        }
        return reason->isEmpty() ? QStringLiteral("그대로 이어 붙입니다") : QStringLiteral("다시 인코딩: ") + *reason;
    }
    case CopyableRole: {
        const std::optional<QString> reason = blocker(row);
        return reason && reason->isEmpty();
    }
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipList::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(PathRole, "path");
    names.insert(ThumbnailRole, "thumbnail");
    names.insert(DetailRole, "detail");
    names.insert(JoinRole, "join");
    names.insert(CopyableRole, "copyable");
    return names;
}

Qt::ItemFlags ClipList::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return movable_ ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (movable_) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

bool ClipList::moveRows(const QModelIndex& source, int row, int count, const QModelIndex& target, int child) {
    return !source.isValid() && !target.isValid() && count == 1 && moveTo(row, child);
}

Qt::DropActions ClipList::supportedDropActions() const { return Qt::MoveAction; }

QStringList ClipList::mimeTypes() const { return {rowsType}; }

QMimeData* ClipList::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData();
    data->setData(rowsType, QByteArray::number(indexes.first().row()));
    return data;
}

bool ClipList::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const {
    return movable_ && action == Qt::MoveAction && data && data->hasFormat(rowsType);
}

// The drop moves the row itself; the view's removal of the dragged row that follows a move
// finds no removeRows here and leaves the list as it is.
bool ClipList::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, 0, parent)) {
        return false;
    }
    bool ok = false;
    const int from = data->data(rowsType).toInt(&ok);
    int to = row >= 0 ? row : parent.isValid() ? parent.row() : static_cast<int>(rows_.size());
    if (parent.isValid() && row < 0 && parent.row() > from) {
        to = parent.row() + 1; // dropped onto a later card: after it
    }
    if (!ok || from < 0 || from >= rows_.size()) {
        return false;
    }
    moveTo(from, to);
    return true;
}

} // namespace quorvia
