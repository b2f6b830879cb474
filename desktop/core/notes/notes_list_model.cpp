/*
 * Feeds a view with notes through coroutine reads whose results count only while their token is
 * current. A reload renews the scope, rereads as many rows as are shown, replaces them by note id
 * and then asks for the count. Scrolling appends pages under the same token, so the next reload
 * ends those reads too. After each awaited read the token is checked before shared state is
 * touched, because a newer read has by then set the flags for itself.
 */
#include "notes/notes_list_model.h"
#include "diagnostics.h"

#include "errors.h"
#include "list_roles.h"
#include "memory_release.h"

namespace quorvia {

QString formatNoteDate(const std::optional<QDateTime>& date) {
    return date ? date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

NotesListModel::NotesListModel(AppDatabase db, QObject* parent) : KeyedRowsModel(parent), db_(std::move(db)) {}

void NotesListModel::setFilter(NotesListFilter filter, std::function<bool(const QString&)> countTest) {
    filter_ = std::move(filter);
    countTest_ = std::move(countTest);
    reload();
}

// The flags are set before the read starts, since a read that was ended returns without clearing
// them. With 250 rows read the limit is 250; with 30 it is 100.
void NotesListModel::reload() {
    // A read of further rows is ended with the rest; none starts until the shown rows are read.
    fetching_ = false;
    reading_ = true;
    counting_ = true;
    // The rows read so far, at least a page: a change keeps the place of a list scrolled far down.
    readShown(scope_.renew(), std::max<int>(pageSize, static_cast<int>(rows().size())));
}

// Only the rows that lose or gain the highlight are reported, and only for that role. An empty id
// matches no row, so clearing touches just the old one.
void NotesListModel::setHighlighted(std::optional<qint64> id) {
    if (id == highlighted_) {
        return;
    }
    const std::optional<qint64> old = std::exchange(highlighted_, id);
    const QList<Note>& shown = rows();
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (shown[row].id == old || shown[row].id == id) {
            Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)), {HighlightRole});
        }
    }
}

// Asks the database with the current filter narrowed to this id, so a note beyond the rows read so
// far is found as well.
QCoro::Task<bool> NotesListModel::contains(qint64 id) const {
    NotesListFilter only = filter_;
    only.id = id;
    const NotesPage page = co_await db_.notesPage(std::move(only), std::nullopt, 1);
    co_return !page.notes.isEmpty();
}

QCoro::Task<void> NotesListModel::readShown(WorkScope::Token token, int limit) {
    NotesPage page;
    try {
        page = co_await db_.notesPage(filter_, std::nullopt, limit, token.cancel());
    } catch (const CancelledError&) {
        co_return;
    } catch (const std::exception& error) {
        // Not shown: a list that fails lists nothing until a read succeeds again.
        log::unshown(log::db(), "notes list:", error);
        // An outdated read that fails must not empty the list that a newer one is filling.
        if (token.ended()) {
            co_return;
        }
        reading_ = false;
        counting_ = false;
        replaceRows({}, [](const Note& note) { return note.id; });
        more_ = false;
        listed_ = true;
        count_ = 0;
        Q_EMIT rowsRead();
        Q_EMIT countChanged();
        co_return;
    }
    if (token.ended()) {
        co_return;
    }
    reading_ = false;
    // Rows are matched by id: a note with the same id but other contents is reported as changed,
    // not removed and inserted.
    replaceRows(page.notes, [](const Note& note) { return note.id; });
    more_ = page.more;
    listed_ = true;
    Q_EMIT rowsRead();
    co_await readCount(token);
}

QCoro::Task<void> NotesListModel::readCount(WorkScope::Token token) {
    qint64 count = 0;
    try {
        // The test is swapped in a copy, so that filter_ keeps its own for reading rows.
        NotesListFilter counted = filter_;
        if (countTest_) {
            counted.listed = countTest_;
        }
        count = co_await db_.countNotes(std::move(counted), token.cancel());
    } catch (const std::exception& error) {
        log::unshown(log::db(), "notes count:", error);
        if (!token.ended()) {
            // count_ keeps its last known value here.
            counting_ = false; // failing as the rows' next read will say
        }
        co_return;
    }
    if (token.ended()) {
        co_return;
    }
    counting_ = false;
    releaseFreedMemorySoon(); // the reads of a search over many notes are done
    if (count_ != count) {
        count_ = count;
        Q_EMIT countChanged();
    }
}

bool NotesListModel::canFetchMore(const QModelIndex& parent) const {
    // While the shown rows are read again, the last row may be about to go, so no page may be
    // keyed on it.
    return !parent.isValid() && more_ && !fetching_ && !reading_;
}

void NotesListModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        readNext(scope_.token());
    }
}

QCoro::Task<void> NotesListModel::readNext(WorkScope::Token token) {
    fetching_ = true;
    NotesPage page;
    bool read = false;
    try {
        // The page continues after the last row held, so there must be at least one.
        page = co_await db_.notesPage(filter_, NotesListKey::of(rows().constLast()), pageSize, token.cancel());
        read = true;
    } catch (const std::exception& error) {
        // Cancelled by a newer read, or failing as that read will say.
        log::unshown(log::db(), "notes page:", error);
    }
    if (token.ended()) {
        co_return; // the newer read has its own state
    }
    fetching_ = false;
    if (!read) {
        // Stops the view from asking again and again; the next successful reload sets it anew.
        more_ = false;
        co_return;
    }
    appendRows(page.notes);
    more_ = page.more;
}

QString NotesListModel::notReadableMark() { return QStringLiteral("지금 읽을 수 없는 폴더 · "); }

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Note& note = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return note.title;
    case SubtitleRole: {
        // Cut first, so that line breaks are replaced in at most 400 characters and not in the
        // whole note.
        QString body = note.content.left(400);
        body.replace(u'\n', u' ');
        const QString mark = notReadable_ && notReadable_(note.sourceFile) ? notReadableMark() : QString();
        return mark + formatNoteDate(note.updated) + QStringLiteral("  ") + body;
    }
    case HighlightRole:
        return highlighted_ == note.id;
    default:
        return {};
    }
}

} // namespace quorvia
