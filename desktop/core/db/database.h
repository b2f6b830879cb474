#pragma once

#include "async.h"
#include "db/note.h"
#include "db/notes_list.h"
#include "db/notes_watch.h"
#include "db/utf8_note.h"
#include "errors.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace quorvia {

namespace detail {
class DatabaseCore;
}

// The notes store: one SQLite file with one table, served by one connection on its own worker
// thread. Requests run there one at a time, in arrival order. A value of this class is a cheap
// handle; the handle that a transaction hands its block runs inside that transaction, and while
// the block runs no request from outside it is carried out.
class AppDatabase {
public:
    static constexpr int schemaVersion = 1;

    // Binds to the file; opens nothing until the first request.
    static AppDatabase atPath(const QString& path);
    // Binds to an existing file that is only read: the file is never created, given the table or
    // stamped with the version, so a foreign file stays exactly as it was.
    static AppDatabase readOnlyAtPath(const QString& path);

    const QString& path() const;

    QCoro::Task<void> insertNotes(QList<NotesCompanion> companions) const;
    // The same for whole rows already in UTF-8, as an importer reads them.
    QCoro::Task<void> insertUtf8Notes(std::vector<Utf8Note> notes) const;
    NotesWatch* watchNotes(const QString& query, QObject* parent) const;
    // A watch that only says when rows were committed (its `changed`), and searches nothing.
    NotesWatch* watchChanges(QObject* parent) const;
    // The notes whose title, plain text or tags contain the query as a LIKE pattern, newest first.
    QCoro::Task<QList<Note>> searchNotes(QString query) const;
    // Set by the caller when it no longer wants a result: a request not begun is skipped, a
    // running statement is interrupted, and the request fails with CancelledError.
    using Cancel = std::shared_ptr<const std::atomic<bool>>;
    // One run of the watched search: the same rows in the form that a list shows (no
    // contentHtml, content cut to its first 400 characters).
    QCoro::Task<QList<Note>> searchNoteList(QString query, Cancel cancel = {}) const;
    // Up to `limit` rows of the notes list after the row `after` (from the first without it).
    QCoro::Task<NotesPage> notesPage(NotesListFilter filter, std::optional<NotesListKey> after, int limit,
                                     Cancel cancel = {}) const;
    // How many rows the whole notes list has.
    QCoro::Task<qint64> countNotes(NotesListFilter filter, Cancel cancel = {}) const;
    // Whether the search index covers every row (it catches up while the worker is idle).
    QCoro::Task<bool> searchIndexCaughtUp() const;
    // One whole note, or nothing when no row has the id.
    QCoro::Task<std::optional<Note>> note(qint64 id) const;
    QCoro::Task<void> deleteAllNotes() const;

    QCoro::Task<QList<Note>> allNotes() const;
    QCoro::Task<QList<Note>> notesOfSource(QString sourceFile) const;
    QCoro::Task<void> deleteNotesOfSource(QString sourceFile) const;
    // Every distinct source file of the notes, in no particular order.
    QCoro::Task<QStringList> sourceFiles() const;
    // The file's random identity, which another file (one made anew in its place) never has;
    // empty when the file has none.
    QCoro::Task<QString> identity() const;
    QCoro::Task<void> deleteNote(qint64 id) const;
    QCoro::Task<void> updateNote(qint64 id, NotesCompanion changes) const;

    // Runs the block with a handle bound to a new transaction (a savepoint when this handle is
    // already inside one). Everything the block wrote is committed together, or rolled back
    // when the block fails, whose error then passes on.
    template <typename Block>
    auto transaction(Block block) const -> std::invoke_result_t<Block, AppDatabase> {
        return runTransaction<typename std::invoke_result_t<Block, AppDatabase>::value_type>(
            std::function<std::invoke_result_t<Block, AppDatabase>(AppDatabase)>(std::move(block)));
    }

    QCoro::Task<void> close() const;

private:
    friend class detail::DatabaseCore;
    AppDatabase(std::shared_ptr<detail::DatabaseCore> core, quint64 scope, int depth)
        : core_(std::move(core)), scope_(scope), depth_(depth) {}

    template <typename R>
    QCoro::Task<R> runTransaction(std::function<QCoro::Task<R>(AppDatabase)> block) const;

    QCoro::Task<AppDatabase> begin() const;
    QCoro::Task<void> finish(bool commit) const;

    std::shared_ptr<detail::DatabaseCore> core_;
    quint64 scope_ = 0; // 0: outside any transaction
    int depth_ = 0;     // nesting level of the transaction this handle belongs to
};

template <typename R>
QCoro::Task<R> AppDatabase::runTransaction(std::function<QCoro::Task<R>(AppDatabase)> block) const {
    AppDatabase inner = co_await begin();
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
    try {
        if constexpr (std::is_void_v<R>) {
            co_await block(inner);
            result.emplace(true);
        } else {
            result.emplace(co_await block(inner));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await inner.finish(false);
        } catch (...) {
            // The block's own error is the one worth reporting.
        }
        std::rethrow_exception(failure);
    }
    co_await inner.finish(true);
    if constexpr (!std::is_void_v<R>) {
        R value = std::move(*result);
        co_return value;
    }
}

} // namespace quorvia
