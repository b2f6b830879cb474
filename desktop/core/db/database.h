#pragma once

#include "async.h"
#include "db/connection.h"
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
// thread. Every request is a job that runs there whole, one at a time, in arrival order:
//     co_await db.write([rows](Connection& c) { Transaction tx(c); c.insertNotes(rows); tx.commit(); });
// A job never awaits anything, so no transaction stays open between jobs and a request waits
// behind one job at most. A value of this class is a cheap handle.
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
    // The notes of the files below the folder `from` now name the same files below `to` (a root
    // that was moved); `separator` joins a folder and its entries.
    QCoro::Task<void> moveSources(QString from, QString to, QString separator) const;
    // Every distinct source file of the notes, in no particular order.
    QCoro::Task<QStringList> sourceFiles() const;
    // The file's random identity, which another file (one made anew in its place) never has;
    // empty when the file has none.
    QCoro::Task<QString> identity() const;
    QCoro::Task<void> deleteNote(qint64 id) const;
    QCoro::Task<void> updateNote(qint64 id, NotesCompanion changes) const;

    // Runs the job on the database thread with the connection; its result or error passes on.
    // A write job takes its transactions itself (Transaction); watchers hear of the rows it
    // committed once it has run.
    template <typename Job>
    auto write(Job job) const {
        return run(detail::Access::write, std::move(job));
    }
    // The same for a job that only reads: the connection refuses its writes.
    template <typename Job>
    auto read(Job job) const {
        return run(detail::Access::read, std::move(job));
    }

    QCoro::Task<void> close() const;

private:
    friend class detail::DatabaseCore;
    explicit AppDatabase(std::shared_ptr<detail::DatabaseCore> core) : core_(std::move(core)) {}

    // Not a coroutine: g++ 12 mishandles the captures of a coroutine's parameters.
    template <typename Job, typename R = std::invoke_result_t<Job&, Connection&>>
    QCoro::Task<R> run(detail::Access access, Job job) const {
        auto promise = std::make_shared<QPromise<detail::Outcome<R>>>();
        QFuture<detail::Outcome<R>> future = promise->future();
        promise->start();
        submit(access, [promise, job = std::move(job)](Connection* c, std::exception_ptr failure) mutable {
            detail::Outcome<R> outcome;
            outcome.failure = failure;
            if (!failure) {
                try {
                    if constexpr (std::is_void_v<R>) {
                        job(*c);
                        outcome.value.emplace(true);
                    } else {
                        outcome.value.emplace(job(*c));
                    }
                } catch (...) {
                    outcome.failure = std::current_exception();
                }
            }
            promise->addResult(std::move(outcome));
            promise->finish();
        });
        return detail::awaitOutcome<R>(std::move(future));
    }
    void submit(detail::Access access, std::function<void(Connection*, std::exception_ptr)> job) const;

    std::shared_ptr<detail::DatabaseCore> core_;
};

} // namespace quorvia
