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
using detail::Statement;
namespace notesSql = detail::notesSql;

AppDatabase AppDatabase::atPath(const QString& path) { return AppDatabase(std::make_shared<DatabaseCore>(path, false)); }

AppDatabase AppDatabase::readOnlyAtPath(const QString& path) { return AppDatabase(std::make_shared<DatabaseCore>(path, true)); }

const QString& AppDatabase::path() const { return core_->path(); }

void AppDatabase::submit(detail::Access access, std::function<void(Connection*, std::exception_ptr)> job) const {
    core_->submit(access, std::move(job));
}

QCoro::Task<void> AppDatabase::insertNotes(QList<NotesCompanion> companions) const {
    return write([companions = std::move(companions)](Connection& c) { c.insertNotes(companions); });
}

QCoro::Task<void> AppDatabase::insertUtf8Notes(std::vector<Utf8Note> notes) const {
    return write([notes = std::move(notes)](Connection& c) { c.insertUtf8Notes(notes); });
}

QCoro::Task<QList<Note>> AppDatabase::searchNotes(QString query) const {
    return read([query](Connection& c) { return c.searchNotes(query); });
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

// The list's conditions beyond the query.
detail::MatchQuery listQuery(QByteArray select, const NotesListFilter& filter, const std::optional<NotesListKey>& after,
                             QByteArray tail) {
    QByteArray where = notesSql::inFolder;
    if (after) {
        where += QByteArray(" AND ") + (after->updated ? notesSql::afterDated : notesSql::afterUndated);
    }
    if (filter.id) {
        where += QByteArray(" AND ") + notesSql::onlyId;
    }
    return {std::move(select), where, std::move(tail), [filter, after](Statement& s) {
                s.bind(":folder", filter.folder);
                s.bind(":separator", filter.separator);
                if (after && after->updated) {
                    s.bind(":after_updated", *after->updated);
                }
                if (after) {
                    s.bind(":after_id", after->id);
                }
                if (filter.id) {
                    s.bind(":id", *filter.id);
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
    return read([query, cancel](Connection& c) {
        return interruptibly(c.handle(), cancel, [&] { return detail::findNotes(c.handle(), detail::noteSelection(true), query); });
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
    const detail::Match match = detail::Match::of(db, filter.query);
    const QByteArray list = detail::noteSelection(true);
    while (true) {
        // The LIMIT, written out (the planner does not see a bound one), lets SQLite walk the
        // list's index instead of sorting every row first.
        const detail::MatchQuery ordered =
            listQuery(list + ", " + match.test + " AS \"matches\" FROM \"notes\"", filter, after,
                      QByteArray(notesSql::newestFirstById) + " LIMIT " + QByteArray::number(orderedScanRows));
        Statement scan(db, detail::matchSql(db, ordered, {}));
        match.bind(scan);
        ordered.bind(scan);
        const int matches = scan.column("matches");
        qint64 scanned = 0;
        while (scan.step()) {
            const Note note = scan.note();
            if (!take(note, scan.integer(matches) != 0)) {
                return page;
            }
            after = NotesListKey::of(note);
            ++scanned;
        }
        if (scanned < orderedScanRows) {
            return page; // every row was looked at
        }
        if (!match.everyRow()) {
            break;
        }
    }
    // The rest of the list after the rows looked at, through the index.
    const detail::MatchQuery rest = listQuery(list + " FROM \"notes\"", filter, after, notesSql::newestFirstById);
    detail::forEachMatch(db, match, rest, [&](Statement& s) { return take(s.note(), true); });
    return page;
}

} // namespace

QCoro::Task<NotesPage> AppDatabase::notesPage(NotesListFilter filter, std::optional<NotesListKey> after, int limit,
                                              Cancel cancel) const {
    return read([filter = std::move(filter), after, limit, cancel](Connection& c) {
        return interruptibly(c.handle(), cancel, [&] { return readPage(c.handle(), filter, after, limit); });
    });
}

QCoro::Task<qint64> AppDatabase::countNotes(NotesListFilter filter, Cancel cancel) const {
    using Sources = QList<std::pair<QString, qint64>>;
    // The database thread counts by source; the file test of each source (a system call each,
    // a second at 100,000 files) runs on a worker, so that pages and notes asked meanwhile wait
    // for the count's SQL only.
    const std::function<bool(const QString&)> listed = std::move(filter.listed);
    filter.listed = {};
    auto count = [filter = std::move(filter), cancel](Connection& c) {
        sqlite3* db = c.handle();
        return interruptibly(db, cancel, [&] {
            Sources sources;
            const detail::MatchQuery q = listQuery(notesSql::countBySource, filter, std::nullopt, " GROUP BY \"source_file\"");
            detail::forEachMatch(db, detail::Match::of(db, filter.query), q, [&](Statement& s) {
                if (cancel && *cancel) {
                    throw CancelledError();
                }
                sources.append({s.text(0), s.integer(1)});
                return true;
            });
            return sources;
        });
    };
    const Sources sources = co_await read(std::move(count));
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
    return read([](Connection& c) { return c.searchIndexCaughtUp(); });
}

QCoro::Task<std::optional<Note>> AppDatabase::note(qint64 id) const {
    return read([id](Connection& c) { return c.note(id); });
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
    return write([](Connection& c) { c.deleteAllNotes(); });
}

QCoro::Task<QList<Note>> AppDatabase::allNotes() const {
    return read([](Connection& c) { return c.allNotes(); });
}

QCoro::Task<QList<Note>> AppDatabase::notesOfSource(QString sourceFile) const {
    return read([sourceFile](Connection& c) { return c.notesOfSource(sourceFile); });
}

QCoro::Task<void> AppDatabase::deleteNotesOfSource(QString sourceFile) const {
    return write([sourceFile](Connection& c) { c.deleteNotesOfSource(sourceFile); });
}

QCoro::Task<void> AppDatabase::moveSources(QString from, QString to, QString separator) const {
    return write([from, to, separator](Connection& c) { c.moveSources(from, to, separator); });
}

QCoro::Task<QStringList> AppDatabase::sourceFiles() const {
    return read([](Connection& c) { return c.sourceFiles(); });
}

QCoro::Task<QString> AppDatabase::identity() const {
    return read([](Connection& c) { return detail::identity(c.handle()); });
}

QCoro::Task<void> AppDatabase::deleteNote(qint64 id) const {
    return write([id](Connection& c) { c.deleteNote(id); });
}

QCoro::Task<void> AppDatabase::updateNote(qint64 id, NotesCompanion changes) const {
    return write([id, changes = std::move(changes)](Connection& c) { c.updateNote(id, changes); });
}

QCoro::Task<void> AppDatabase::close() const {
    return run(detail::Access::close, [](Connection&) {});
}

} // namespace quorvia
