#include "db/database.h"

#include "async.h"

#include "db/database_core.h"
#include "db/note_columns.h"
#include "db/notes_search.h"
#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"

#include <sqlite3.h>

#include <QHash>

#include <map>

namespace quorvia {

using detail::DatabaseCore;
using detail::execute;
using detail::executeQuietly;
using detail::NoteColumns;
using detail::Statement;
namespace notesSql = detail::notesSql;

namespace {

template <typename R>
QCoro::Task<R> run(const std::shared_ptr<DatabaseCore>& core, quint64 scope, std::function<R(sqlite3*)> work,
                   bool open = true) {
    return detail::awaitOutcome<R>(core->post<R>(scope, std::move(work), open));
}

// Runs one writing statement; the watchers hear of it when it changed rows.
template <typename Bind>
QCoro::Task<void> write(const std::shared_ptr<DatabaseCore>& core, quint64 scope, QByteArray sql, Bind bind) {
    return run<void>(core, scope, [c = core.get(), sql, bind](sqlite3* db) {
        Statement statement(db, sql);
        bind(statement);
        statement.step();
        if (sqlite3_changes(db) > 0) {
            c->changed();
        }
    });
}

QList<Note> select(sqlite3* db, const QByteArray& condition) {
    Statement statement(db, notesSql::selectAll + condition);
    return statement.notes();
}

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
        auto& statement = prepared[columns.present()];
        if (!statement) {
            statement = std::make_unique<Statement>(db, columns.insertSql());
        }
        columns.bindTo(*statement);
        statement->step();
        statement->reset();
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    return ids;
}

// Every row through one statement, its texts bound as they are. Returns the rows' ids.
std::vector<qint64> insertRows(sqlite3* db, const std::vector<Utf8Note>& notes) {
    std::vector<qint64> ids;
    ids.reserve(notes.size());
    Statement statement(db, notesSql::insertWhole);
    for (const Utf8Note& note : notes) {
        statement.bindUtf8(1, note.title);
        statement.bindUtf8(2, note.content);
        statement.bindUtf8(3, note.contentHtml);
        statement.bind(4, note.created);
        statement.bind(5, note.updated);
        statement.bindUtf8(6, note.tags);
        statement.bindUtf8(7, note.sourceFile);
        statement.step();
        statement.reset();
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    return ids;
}

// One savepoint covers the batch; outside a transaction it is the batch's own transaction.
template <typename Rows>
void insertBatch(sqlite3* db, const Rows& rows, int depth) {
    const QByteArray name = "batch" + QByteArray::number(depth);
    execute(db, "SAVEPOINT " + name);
    try {
        // The rows first: the lock is taken by a write (a read first would be refused the
        // upgrade while another instance writes, instead of waiting).
        detail::indexBatch(db, insertRows(db, rows));
        execute(db, "RELEASE " + name);
    } catch (...) {
        executeQuietly(db, "ROLLBACK TO " + name);
        executeQuietly(db, "RELEASE " + name);
        throw;
    }
}

void commitOutermost(sqlite3* db, DatabaseCore* core) {
    try {
        execute(db, "COMMIT");
    } catch (...) {
        executeQuietly(db, "ROLLBACK");
        core->endScope(false);
        throw;
    }
    core->endScope(true);
}

// The outermost level is the transaction itself; every inner level is a savepoint.
void finishLevel(sqlite3* db, DatabaseCore* core, bool commit, int depth) {
    if (depth == 1 && commit) {
        commitOutermost(db, core);
    } else if (depth == 1) {
        executeQuietly(db, "ROLLBACK");
        core->endScope(false);
    } else {
        const QByteArray name = "tx" + QByteArray::number(depth);
        if (!commit) {
            execute(db, "ROLLBACK TO " + name);
        }
        execute(db, "RELEASE " + name);
    }
}

} // namespace

AppDatabase AppDatabase::atPath(const QString& path) {
    return AppDatabase(std::make_shared<DatabaseCore>(path, false), 0, 0);
}

AppDatabase AppDatabase::readOnlyAtPath(const QString& path) {
    return AppDatabase(std::make_shared<DatabaseCore>(path, true), 0, 0);
}

const QString& AppDatabase::path() const { return core_->path(); }

QCoro::Task<void> AppDatabase::insertNotes(QList<NotesCompanion> companions) const {
    for (const NotesCompanion& c : companions) {
        validateInsert(c);
    }
    if (companions.isEmpty()) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return run<void>(core_, scope_, [core = core_.get(), companions = std::move(companions), depth = depth_](sqlite3* db) {
        insertBatch(db, companions, depth);
        core->changed();
    });
}

QCoro::Task<void> AppDatabase::insertUtf8Notes(std::vector<Utf8Note> notes) const {
    if (notes.empty()) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return run<void>(core_, scope_, [core = core_.get(), notes = std::move(notes), depth = depth_](sqlite3* db) {
        insertBatch(db, notes, depth);
        core->changed();
    });
}

QCoro::Task<QList<Note>> AppDatabase::searchNotes(QString query) const {
    return run<QList<Note>>(core_, scope_, [query](sqlite3* db) { return detail::findNotes(db, notesSql::selectAll, query); });
}

namespace {

// While it lives, SQLite looks at the flag every few thousand steps of a statement and stops
// it when the flag is set.
class Interruptible {
public:
    Interruptible(sqlite3* db, const AppDatabase::Cancel& cancel) : db_(db) {
        if (*cancel) {
            throw CancelledError();
        }
        sqlite3_progress_handler(
            db, 4096, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(cancel.get()));
    }
    ~Interruptible() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    Interruptible(const Interruptible&) = delete;
    Interruptible& operator=(const Interruptible&) = delete;

private:
    sqlite3* db_;
};

// Runs the work, stopped where it stands once `cancel` (if any) is set; it then fails with
// CancelledError.
template <typename Work>
auto interruptibly(sqlite3* db, const AppDatabase::Cancel& cancel, Work work) {
    std::optional<Interruptible> interruptible;
    if (cancel) {
        interruptible.emplace(db, cancel);
    }
    try {
        return work();
    } catch (const DatabaseError&) {
        if (cancel && *cancel) {
            throw CancelledError();
        }
        throw;
    }
}

// The list's conditions beyond the query, bound from ?5 on.
detail::MatchQuery listQuery(QByteArray select, const NotesListFilter& filter, const std::optional<NotesListKey>& after,
                             QByteArray tail) {
    QByteArray where = notesSql::inFolder;
    if (after) {
        where += QByteArray(" AND ") + (after->updated ? notesSql::afterDated : notesSql::afterUndated);
    }
    if (filter.id) {
        where += " AND \"id\" = ?9";
    }
    return {std::move(select), where, std::move(tail), [filter, after](Statement& s) {
                s.bind(5, filter.folder);
                s.bind(6, filter.separator);
                if (after) {
                    s.bind(7, after->updated);
                    s.bind(8, after->id);
                }
                if (filter.id) {
                    s.bind(9, *filter.id);
                }
            }};
}

// The filter's test of a source file, asked once per file.
class ListedSources {
public:
    explicit ListedSources(const NotesListFilter& filter) : listed_(filter.listed) {}
    bool operator()(const QString& source) {
        if (!listed_) {
            return true;
        }
        auto known = answers_.constFind(source);
        if (known == answers_.cend()) {
            known = answers_.insert(source, listed_(source));
        }
        return *known;
    }

private:
    std::function<bool(const QString&)> listed_;
    QHash<QString, bool> answers_;
};

} // namespace

QCoro::Task<QList<Note>> AppDatabase::searchNoteList(QString query, Cancel cancel) const {
    return run<QList<Note>>(core_, scope_, [query, cancel](sqlite3* db) {
        return interruptibly(db, cancel, [&] { return detail::findNotes(db, notesSql::selectList, query); });
    });
}

namespace {

// Rows looked at in the list's order, each tested, before the search index is asked: a term
// that most notes hold (or none at all) fills a page from the first rows; a rarer one is found
// through the index.
constexpr qint64 orderedScanRows = 500;

NotesPage readPage(sqlite3* db, const NotesListFilter& filter, std::optional<NotesListKey> after, int limit) {
    NotesPage page;
    ListedSources listed(filter);
    const auto take = [&](const Note& note, bool matches) {
        if (page.notes.size() >= limit) {
            page.more = true;
            return false;
        }
        if (matches && listed(note.sourceFile)) {
            page.notes.append(note);
        }
        return true;
    };
    const detail::RowMatch match = detail::rowMatch(db, filter.query);
    while (true) {
        // The LIMIT, written out (the planner does not see a bound one), lets SQLite walk the
        // list's index instead of sorting every row first.
        const detail::MatchQuery ordered =
            listQuery(QByteArray(notesSql::listColumns) + ", " + match.expression + " FROM \"notes\"", filter, after,
                      QByteArray(notesSql::newestFirstById) + " LIMIT " + QByteArray::number(orderedScanRows));
        Statement scan(db, ordered.select + " WHERE " + ordered.where + ordered.tail);
        detail::bindPattern(scan, match.pattern);
        ordered.bind(scan);
        qint64 scanned = 0;
        while (scan.step()) {
            const Note note = scan.note();
            if (!take(note, scan.integer(8) != 0)) {
                return page;
            }
            after = NotesListKey::of(note);
            ++scanned;
        }
        if (scanned < orderedScanRows) {
            return page; // every row was looked at
        }
        if (!match.pattern.isNull()) {
            break;
        }
    }
    // The rest of the list after the rows looked at, through the index.
    const detail::MatchQuery rest = listQuery(notesSql::selectList, filter, after, notesSql::newestFirstById);
    detail::forEachMatch(db, filter.query, rest, [&](Statement& s) { return take(s.note(), true); });
    return page;
}

} // namespace

QCoro::Task<NotesPage> AppDatabase::notesPage(NotesListFilter filter, std::optional<NotesListKey> after, int limit,
                                              Cancel cancel) const {
    return run<NotesPage>(core_, scope_, [filter = std::move(filter), after, limit, cancel](sqlite3* db) {
        return interruptibly(db, cancel, [&] { return readPage(db, filter, after, limit); });
    });
}

QCoro::Task<qint64> AppDatabase::countNotes(NotesListFilter filter, Cancel cancel) const {
    using Sources = QList<std::pair<QString, qint64>>;
    // The database thread counts by source; the file test of each source (a system call each,
    // a second at 100,000 files) runs on a worker, so that pages and notes asked meanwhile wait
    // for the count's SQL only.
    const std::function<bool(const QString&)> listed = std::move(filter.listed);
    filter.listed = {};
    auto count = [filter = std::move(filter), cancel](sqlite3* db) {
        return interruptibly(db, cancel, [&] {
            Sources sources;
            const detail::MatchQuery q = listQuery(notesSql::countBySource, filter, std::nullopt, " GROUP BY \"source_file\"");
            detail::forEachMatch(db, filter.query, q, [&](Statement& s) {
                if (cancel && *cancel) {
                    throw CancelledError();
                }
                sources.append({s.text(0), s.integer(1)});
                return true;
            });
            return sources;
        });
    };
    const Sources sources = co_await run<Sources>(core_, scope_, std::move(count));
    auto test = [sources, listed, cancel] {
        ListedSources listedSource({.listed = listed});
        qint64 total = 0;
        for (const auto& [source, notes] : sources) {
            if (cancel && *cancel) {
                throw CancelledError();
            }
            total += !listed || listedSource(source) ? notes : 0;
        }
        return total;
    };
    co_return co_await offThread(std::move(test));
}

QCoro::Task<bool> AppDatabase::searchIndexCaughtUp() const {
    return run<bool>(core_, scope_, [](sqlite3* db) {
        if (!detail::hasSearchIndex(db)) {
            return false;
        }
        Statement behind(db, "SELECT (SELECT coalesce(max(\"id\"), 0) FROM \"notes\") > (" + QByteArray(notesSql::indexedUpTo)
                                 + ") OR EXISTS (SELECT 1 FROM \"notes_index_uncomposed\" WHERE \"checked\" = 0)");
        behind.step();
        if (behind.integer(0) != 0) {
            return false;
        }
        if (!detail::hasTermsIndex(db)) {
            return true;
        }
        Statement terms(db, notesSql::termsBehind);
        terms.step();
        return terms.integer(0) == 0;
    });
}

QCoro::Task<std::optional<Note>> AppDatabase::note(qint64 id) const {
    return run<std::optional<Note>>(core_, scope_, [id](sqlite3* db) -> std::optional<Note> {
        Statement statement(db, QByteArray(notesSql::selectAll) + notesSql::whereId);
        statement.bind(1, id);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.note();
    });
}

NotesWatch* AppDatabase::watchNotes(const QString& query, QObject* parent) const {
    auto* watch = new NotesWatch(query, parent);
    core_->addWatcher(watch);
    // Queued, so that the caller can connect to the watch before the first list arrives.
    QMetaObject::invokeMethod(
        watch, [watch, weak = std::weak_ptr(core_)] {
            if (auto core = weak.lock()) {
                core->refresh(watch);
            }
        },
        Qt::QueuedConnection);
    return watch;
}

NotesWatch* AppDatabase::watchChanges(QObject* parent) const {
    auto* watch = new NotesWatch(QString(), parent, false);
    core_->addWatcher(watch);
    return watch;
}

QCoro::Task<void> AppDatabase::deleteAllNotes() const {
    return write(core_, scope_, notesSql::deleteAll, [](Statement&) {});
}

QCoro::Task<QList<Note>> AppDatabase::allNotes() const {
    return run<QList<Note>>(core_, scope_, [](sqlite3* db) { return select(db, QByteArray()); });
}

QCoro::Task<QList<Note>> AppDatabase::notesOfSource(QString sourceFile) const {
    return run<QList<Note>>(core_, scope_, [sourceFile](sqlite3* db) {
        Statement statement(db, QByteArray(notesSql::selectAll) + notesSql::whereSource);
        statement.bind(1, sourceFile);
        return statement.notes();
    });
}

QCoro::Task<void> AppDatabase::deleteNotesOfSource(QString sourceFile) const {
    return write(core_, scope_, notesSql::deleteOfSource, [sourceFile](Statement& s) { s.bind(1, sourceFile); });
}

QCoro::Task<QStringList> AppDatabase::sourceFiles() const {
    return run<QStringList>(core_, scope_, [](sqlite3* db) {
        Statement statement(db, notesSql::distinctSources);
        QStringList sources;
        while (statement.step()) {
            sources << statement.text(0);
        }
        return sources;
    });
}

QCoro::Task<QString> AppDatabase::identity() const {
    return run<QString>(core_, scope_, [](sqlite3* db) { return detail::identity(db); });
}

QCoro::Task<void> AppDatabase::deleteNote(qint64 id) const {
    return write(core_, scope_, notesSql::deleteById, [id](Statement& s) { s.bind(1, id); });
}

QCoro::Task<void> AppDatabase::updateNote(qint64 id, NotesCompanion changes) const {
    changes.id.reset();
    const NoteColumns columns(changes);
    if (columns.isEmpty()) {
        // Still queued in order, so that it fails as any request does on a closed database.
        return run<void>(core_, scope_, [](sqlite3*) {});
    }
    return write(core_, scope_, columns.updateSql(),
                 [changes, id](Statement& s) { s.bind(NoteColumns(changes).bindTo(s), id); });
}

QCoro::Task<AppDatabase> AppDatabase::begin() const {
    const std::shared_ptr<DatabaseCore> core = core_;
    const quint64 outer = scope_;
    const quint64 scope = outer != 0 ? outer : core->newScope();
    const int depth = depth_ + 1;
    co_await run<void>(core, outer, [c = core.get(), scope, depth](sqlite3* db) {
        if (depth == 1) {
            execute(db, "BEGIN IMMEDIATE");
            c->beginScope(scope);
        } else {
            execute(db, "SAVEPOINT tx" + QByteArray::number(depth));
        }
    });
    co_return AppDatabase(core, scope, depth);
}

QCoro::Task<void> AppDatabase::finish(bool commit) const {
    return run<void>(core_, scope_, [core = core_.get(), commit, depth = depth_](sqlite3* db) {
        finishLevel(db, core, commit, depth);
    });
}

QCoro::Task<void> AppDatabase::close() const {
    return run<void>(core_, 0, [core = core_.get()](sqlite3*) { core->closeConnection(); }, false);
}

} // namespace quorvia
