/*
 * Runs the note store's SQL on one SQLite connection and keeps track of whether a job has changed
 * rows. Reads append the fragment from visibleRows, so staged or replaced rows stay out of the
 * results. Single-statement writes go through writeOne and batches through insertBatch, and both
 * report to changed(). Transaction nests by depth: level 1 is a real transaction, deeper levels
 * are savepoints. A change made inside one moves from uncommitted_ to committed_ only when level 1
 * commits, and a rollback takes it back.
 */
#include "db/connection.h"

#include "db/database_core.h"
#include "db/note_columns.h"
#include "db/notes_search.h"
#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"
#include "errors.h"

#include <sqlite3.h>

#include <map>
#include <memory>

namespace quorvia {

using detail::execute;
using detail::executeQuietly;
using detail::NoteColumns;
using detail::Statement;
namespace notesSql = detail::notesSql;

namespace {

// Reports the first absent field in the order tested: a row lacking both content and sourceFile is
// refused for "content".
void validateInsert(const NotesCompanion& c) {
    const char* missing = !c.title ? "title"
        : !c.content               ? "content"
        : !c.contentHtml           ? "contentHtml"
        : !c.sourceFile            ? "sourceFile"
                                   : nullptr;
    if (missing) {
        throw DataIntegrityError(QStringLiteral("노트에 필수 항목이 없습니다: %1").arg(QLatin1String(missing)));
    }
}

// Rows with the same present columns share one prepared statement. Returns the rows' ids.
std::vector<qint64> insertRows(sqlite3* db, const QList<NotesCompanion>& companions) {
    std::vector<qint64> ids;
    std::map<unsigned, std::unique_ptr<Statement>> prepared;
    for (const NotesCompanion& c : companions) {
        const NoteColumns columns(c);
        // The set of present columns is the map key: three rows of which two fill the same columns
        // prepare two statements, not three.
        auto& statement = prepared[columns.present()];
        if (!statement) {
            statement = std::make_unique<Statement>(db, columns.insertSql());
        }
        columns.bindTo(*statement);
        statement->step();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next row with these columns depends on this.
        statement->reset();
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    return ids;
}

// Every row through one statement, its texts bound as they are. Returns the rows' ids.
std::vector<qint64> insertRows(sqlite3* db, const std::vector<Utf8Note>& notes) {
    std::vector<qint64> ids;
    ids.reserve(notes.size());
    Statement statement(db, detail::insertWholeNote());
    for (const Utf8Note& note : notes) {
        detail::bindUtf8Note(statement, note);
        statement.step();
        statement.reset();
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    return ids;
}

// The rows first: the lock is taken by a write (a read first would be refused the upgrade while
// another instance writes, instead of waiting).
template <typename Rows>
void insertBatch(Connection& c, const Rows& rows) {
    if (rows.empty()) {
        return;
    }
    Transaction tx(c);
    // The ids returned by insertRows tell the index which rows to take in. Both steps share the
    // transaction, so a failure in either leaves neither the rows nor their index entries.
    detail::indexBatch(c.handle(), insertRows(c.handle(), rows));
    c.changed();
    tx.commit();
}

// One writing statement; the watchers hear of it when it changed rows.
template <typename Bind>
void writeOne(Connection& c, const QByteArray& sql, Bind bind) {
    Statement statement(c.handle(), sql);
    bind(statement);
    statement.step();
    // A delete or update that matched no row leaves the count at 0 and wakes no watcher. swapIn
    // and removeHiddenBatch read the same count after this returns, so no other statement may run
    // in between.
    if (sqlite3_changes(c.handle()) > 0) {
        c.changed();
    }
}

} // namespace

void Connection::insertNotes(const QList<NotesCompanion>& rows) {
    // Every row is checked before the transaction opens, so one incomplete row stops the whole
    // list before anything is written.
    for (const NotesCompanion& c : rows) {
        validateInsert(c);
    }
    insertBatch(*this, rows);
}

void Connection::insertUtf8Notes(const std::vector<Utf8Note>& rows) { insertBatch(*this, rows); }

std::optional<Note> Connection::note(qint64 id) {
    // visibleRows gives a bare condition, as allNotes shows by putting WHERE before it, so whereId
    // has to end where another condition can follow. The id of a hidden row gives nullopt.
    Statement statement(db_, detail::noteSelection(false) + " FROM \"notes\"" + notesSql::whereId + detail::visibleRows(db_));
    statement.bind(":id", id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.note();
}

QList<Note> Connection::allNotes() {
    Statement statement(db_, detail::noteSelection(false) + " FROM \"notes\" WHERE " + detail::visibleRows(db_));
    return statement.notes();
}

QList<Note> Connection::searchNotes(const QString& query) { return detail::findNotes(db_, detail::noteSelection(false), query); }

bool Connection::searchIndexCaughtUp() {
    if (!detail::hasSearchIndex(db_)) {
        return false;
    }
    Statement behind(db_, notesSql::indexBehind);
    behind.step();
    if (behind.integer(0) != 0) {
        return false;
    }
    // Without a terms index the first check alone decides; with one, both must have nothing left
    // to index.
    if (!detail::hasTermsIndex(db_)) {
        return true;
    }
    Statement terms(db_, notesSql::termsBehind);
    terms.step();
    return terms.integer(0) == 0;
}

QList<Note> Connection::notesOfSource(const QString& sourceFile) {
    Statement statement(db_, detail::noteSelection(false) + " FROM \"notes\"" + notesSql::whereSource + detail::visibleRows(db_));
    statement.bind(":source", sourceFile);
    return statement.notes();
}

QStringList Connection::sourceFiles() {
    Statement statement(db_, QByteArray(notesSql::distinctSources) + detail::visibleRows(db_));
    QStringList sources;
    while (statement.step()) {
        sources << statement.text(0);
    }
    return sources;
}

void Connection::deleteNotesOfSource(const QString& sourceFile) {
    writeOne(*this, notesSql::deleteOfSource, [&sourceFile](Statement& s) { s.bind(":source", sourceFile); });
}

void Connection::moveSources(const QString& from, const QString& to, const QString& separator) {
    writeOne(*this, notesSql::moveSources, [&](Statement& s) {
        s.bind(":from", from);
        s.bind(":to", to);
        s.bind(":separator", separator);
    });
}

void Connection::deleteNote(qint64 id) {
    writeOne(*this, notesSql::deleteById, [id](Statement& s) { s.bind(":id", id); });
}

void Connection::updateNote(qint64 id, NotesCompanion changes) {
    // The row is chosen by :row_id, so an id among the changes is dropped rather than written over
    // the row's own. If nothing else was set, no statement runs.
    changes.id.reset();
    const NoteColumns columns(changes);
    if (columns.isEmpty()) {
        return;
    }
    writeOne(*this, columns.updateSql(), [&columns, id](Statement& s) {
        columns.bindTo(s);
        s.bind(":row_id", id);
    });
}

void Connection::deleteAllNotes() {
    writeOne(*this, notesSql::deleteAll, [](Statement&) {});
}

void Connection::beginStaging(const QString& sourceFile) {
    writeOne(*this, notesSql::beginStaging, [&sourceFile](Statement& s) { s.bind(":source", sourceFile); });
}

qint64 Connection::stagedRows(const QString& sourceFile) {
    Statement count(db_, notesSql::stagedCount);
    count.bind(":source", sourceFile);
    count.step();
    return count.integer(0);
}

void Connection::swapIn(const QString& sourceFile) {
    writeOne(*this, notesSql::swapStaging, [&sourceFile](Statement& s) { s.bind(":source", sourceFile); });
    // Exactly one row must change. A source that is not being staged changes none, and the caller
    // gets an error instead of a swap that silently did nothing.
    if (sqlite3_changes(db_) != 1) {
        throw StateError(QStringLiteral("가져오는 중인 원본이 아닙니다: %1").arg(sourceFile));
    }
}

bool Connection::removeHiddenBatch(const QString& sourceFile, int limit) {
    // The last delete and the end of the staging commit together, so a failure between them undoes
    // both and the call can be repeated.
    Transaction tx(*this);
    writeOne(*this, notesSql::deleteSomeHidden, [&sourceFile, limit](Statement& s) {
        s.bind(":source", sourceFile);
        s.bind(":limit", qint64(limit));
    });
    // Read before endStaging replaces the count. A full batch means there may be more: 1200 hidden
    // rows at a limit of 500 go as 500, 500 and 200, and the third call returns false. With
    // exactly 1000, a third call removes none and ends the staging.
    const bool more = sqlite3_changes(db_) == limit;
    if (!more) {
        writeOne(*this, notesSql::endStaging, [&sourceFile](Statement& s) { s.bind(":source", sourceFile); });
    }
    tx.commit();
    return more;
}

void Connection::changed() {
    if (depth_ > 0) {
        uncommitted_ = true;
    } else {
        committed_ = true;
    }
}

Transaction::Transaction(Connection& connection)
    : connection_(connection), depth_(connection.depth_ + 1), outerChanges_(connection.uncommitted_) {
    // The connection's depth is raised only after this succeeds. If it throws, the destructor does
    // not run and the connection still shows the enclosing level.
    execute(connection_.db_, depth_ == 1 ? QByteArray("BEGIN IMMEDIATE") : "SAVEPOINT tx" + QByteArray::number(depth_));
    connection_.depth_ = depth_;
}

Transaction::~Transaction() {
    if (open_) {
        rollback();
    }
}

void Transaction::commit() {
    // Levels must end innermost first: with a savepoint open at depth 2, committing the
    // transaction at depth 1 throws.
    if (!open_ || connection_.depth_ != depth_) {
        throw StateError(QStringLiteral("안쪽 트랜잭션이 아직 열려 있거나 이미 끝났습니다."));
    }
    // open_ is still true while this runs, so if the commit throws, the destructor rolls back.
    execute(connection_.db_, depth_ == 1 ? QByteArray("COMMIT") : "RELEASE tx" + QByteArray::number(depth_));
    open_ = false;
    connection_.depth_ = depth_ - 1;
    // A released savepoint leaves uncommitted_ as it is, because the enclosing level can still
    // undo those rows.
    if (depth_ == 1) {
        connection_.committed_ = connection_.committed_ || connection_.uncommitted_;
        connection_.uncommitted_ = false;
    }
}

void Transaction::rollback() noexcept {
    open_ = false;
    connection_.depth_ = depth_ - 1;
    if (depth_ == 1) {
        executeQuietly(connection_.db_, "ROLLBACK");
        connection_.uncommitted_ = false;
    } else {
        const QByteArray name = "tx" + QByteArray::number(depth_);
        // ROLLBACK TO undoes the writes but keeps the savepoint on SQLite's stack; RELEASE then
        // removes it.
        executeQuietly(connection_.db_, "ROLLBACK TO " + name);
        executeQuietly(connection_.db_, "RELEASE " + name);
        // Restores what the enclosing level knew: if it had changed nothing before this savepoint,
        // the flag returns to false; if it had, the flag stays true.
        connection_.uncommitted_ = outerChanges_;
    }
}

} // namespace quorvia
