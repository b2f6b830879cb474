#include "database.h"

#include "errors.h"
#include "text.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvia {

namespace {

constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS \"notes\" ("
    "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"title\" TEXT NOT NULL, "
    "\"content\" TEXT NOT NULL, "
    "\"content_html\" TEXT NOT NULL, "
    "\"created\" INTEGER NULL, "
    "\"updated\" INTEGER NULL, "
    "\"tags\" TEXT NOT NULL DEFAULT '', "
    "\"source_file\" TEXT NOT NULL)";
constexpr const char* selectColumns =
    "SELECT \"id\", \"title\", \"content\", \"content_html\", \"created\", \"updated\", \"tags\", \"source_file\" "
    "FROM \"notes\"";

// One prepared statement, finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text64(stmt_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bind(int index, qint64 value) { check(sqlite3_bind_int64(stmt_, index, value)); }
    void bind(int index, const std::optional<QDateTime>& date) {
        if (date) {
            // Whole seconds; the sub-second part is dropped.
            bind(index, static_cast<qint64>(date->toMSecsSinceEpoch() / 1000));
        } else {
            check(sqlite3_bind_null(stmt_, index));
        }
    }
    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            fail();
        }
        return false;
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    QString text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<QDateTime> date(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return QDateTime::fromMSecsSinceEpoch(integer(column) * 1000, Qt::LocalTime);
    }
    Note note() const {
        return Note{integer(0), text(1), text(2), text(3), date(4), date(5), text(6), text(7)};
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) {
            fail();
        }
    }
    [[noreturn]] void fail() { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_))); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DatabaseError(text);
    }
}

QList<Note> readNotes(Statement& statement) {
    QList<Note> notes;
    while (statement.step()) {
        notes.append(statement.note());
    }
    return notes;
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

// Column names and binders of the present fields of a companion.
struct PresentColumns {
    QList<QByteArray> names;
    std::vector<std::function<void(Statement&, int)>> binders;
};

PresentColumns presentColumns(const NotesCompanion& c) {
    PresentColumns p;
    auto add = [&p](const char* name, auto binder) {
        p.names << QByteArray(name);
        p.binders.emplace_back(binder);
    };
    if (c.id) add("\"id\"", [v = *c.id](Statement& s, int i) { s.bind(i, v); });
    if (c.title) add("\"title\"", [v = *c.title](Statement& s, int i) { s.bind(i, v); });
    if (c.content) add("\"content\"", [v = *c.content](Statement& s, int i) { s.bind(i, v); });
    if (c.contentHtml) add("\"content_html\"", [v = *c.contentHtml](Statement& s, int i) { s.bind(i, v); });
    if (c.created) add("\"created\"", [v = *c.created](Statement& s, int i) { s.bind(i, v); });
    if (c.updated) add("\"updated\"", [v = *c.updated](Statement& s, int i) { s.bind(i, v); });
    if (c.tags) add("\"tags\"", [v = *c.tags](Statement& s, int i) { s.bind(i, v); });
    if (c.sourceFile) add("\"source_file\"", [v = *c.sourceFile](Statement& s, int i) { s.bind(i, v); });
    return p;
}

} // namespace

namespace detail {

// The worker thread, its queue and the connection. Only the worker touches the connection;
// only the UI thread touches the watchers.
class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
public:
    struct Job {
        quint64 scope;
        std::function<void()> run;
        std::function<void(std::exception_ptr)> reject;
    };

    DatabaseCore(QString path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {}

    ~DatabaseCore() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
        if (db_) {
            sqlite3_close(db_);
        }
    }

    const QString& path() const { return path_; }

    quint64 newScope() { return ++lastScope_; }

    // Queues work for the worker and returns its future. Jobs hold no strong reference to the
    // core, so it is never destroyed on its own worker thread.
    // `open`: the work needs the connection (opened on first use); closing does not.
    template <typename R>
    QFuture<Outcome<R>> post(quint64 scope, std::function<R(sqlite3*)> work, bool open = true) {
        auto promise = std::make_shared<QPromise<Outcome<R>>>();
        QFuture<Outcome<R>> future = promise->future();
        promise->start();
        Job job{scope,
                [this, promise, work = std::move(work), open] {
                    Outcome<R> outcome;
                    try {
                        sqlite3* db = open ? connection() : db_;
                        if constexpr (std::is_void_v<R>) {
                            work(db);
                            outcome.value.emplace(true);
                        } else {
                            outcome.value.emplace(work(db));
                        }
                    } catch (...) {
                        outcome.failure = std::current_exception();
                    }
                    promise->addResult(std::move(outcome));
                    promise->finish();
                },
                [promise](std::exception_ptr failure) {
                    Outcome<R> outcome;
                    outcome.failure = failure;
                    promise->addResult(std::move(outcome));
                    promise->finish();
                }};
        {
            std::lock_guard lock(mutex_);
            if (!worker_.joinable()) {
                worker_ = std::thread([this] { loop(); });
            }
            queue_.push_back(std::move(job));
        }
        wake_.notify_all();
        return future;
    }

    // Worker side: called by work that changed rows.
    void changed() {
        if (activeScope_ != 0) {
            dirty_ = true;
        } else {
            announce();
        }
    }
    void beginScope(quint64 scope) {
        activeScope_ = scope;
        dirty_ = false;
    }
    void endScope(bool committed) {
        activeScope_ = 0;
        if (committed && dirty_) {
            announce();
        }
        dirty_ = false;
    }
    void markClosed() { closed_ = true; }

    // UI side.
    void addWatcher(NotesWatch* watch) { watchers_.append(watch); }

private:
    sqlite3* connection() {
        if (closed_) {
            throw StateError(QStringLiteral("노트 데이터베이스가 닫혔습니다."));
        }
        if (openError_) {
            std::rethrow_exception(openError_);
        }
        if (!db_) {
            open();
        }
        return db_;
    }

    void open() {
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(path_);
        const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
            sqlite3_close(db);
            throw DatabaseError(QStringLiteral("노트 데이터베이스를 열 수 없습니다: %1 (%2)").arg(path_, message));
        }
        try {
            sqlite3_extended_result_codes(db, 1);
            // Another connection to the file (another run, a backup tool) may hold a lock briefly.
            sqlite3_busy_timeout(db, 5000);
            // A double-quoted name that matches no column must fail, not turn into a string:
            // a foreign "notes" table would otherwise read as rows of column names.
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
            // Every search scans the whole table: map the file instead of copying it page by page.
            execute(db, "PRAGMA mmap_size = 1073741824");
            // Finalized before any sqlite3_close below: a live statement makes it fail, and the
            // connection then stayed open for good.
            const qint64 stored = [db] {
                Statement version(db, "PRAGMA user_version;");
                version.step();
                return version.integer(0);
            }();
            if (stored == 0 && readOnly_) {
                // Left as found; a file without the notes table fails at its first query.
            } else if (stored == 0) {
                execute(db, "BEGIN IMMEDIATE");
                try {
                    execute(db, createTable);
                    execute(db, "PRAGMA user_version = 1");
                    execute(db, "COMMIT");
                } catch (...) {
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            } else if (stored != AppDatabase::schemaVersion) {
                // Never touched again: every later request fails the same way.
                openError_ = std::make_exception_ptr(DatabaseError(
                    QStringLiteral("지원하지 않는 노트 데이터베이스 버전입니다: %1 (user_version %2)").arg(path_).arg(stored)));
                sqlite3_close(db);
                std::rethrow_exception(openError_);
            }
        } catch (const DatabaseError& error) {
            if (!openError_) {
                sqlite3_close(db);
                throw DatabaseError(
                    QStringLiteral("노트 데이터베이스를 열 수 없습니다: %1 (%2)").arg(path_, QString::fromUtf8(error.what())));
            }
            throw;
        }
        db_ = db;
    }

    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || runnable() != queue_.end(); });
            auto it = runnable();
            if (it == queue_.end()) {
                return; // stopping with nothing runnable
            }
            Job job = std::move(*it);
            queue_.erase(it);
            lock.unlock();
            if (job.scope != 0 && job.scope != activeScope_) {
                job.reject(std::make_exception_ptr(StateError(QStringLiteral("이미 끝난 트랜잭션입니다."))));
            } else {
                job.run();
            }
            lock.lock();
        }
    }

    // Outside a transaction the oldest request runs; inside one, the oldest of that
    // transaction, and everything else waits in its order.
    std::deque<Job>::iterator runnable() {
        if (activeScope_ == 0) {
            return queue_.begin();
        }
        return std::find_if(queue_.begin(), queue_.end(), [this](const Job& j) { return j.scope == activeScope_; });
    }

    void announce() {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = weak_from_this()] {
                if (auto core = weak.lock()) {
                    core->refreshWatchers();
                }
            },
            Qt::QueuedConnection);
    }

    void refreshWatchers();
    void refresh(NotesWatch* watch);

    QString path_;
    bool readOnly_;
    std::atomic<quint64> lastScope_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread worker_;

    // Worker thread only.
    sqlite3* db_ = nullptr;
    std::exception_ptr openError_;
    std::atomic<quint64> activeScope_{0};
    bool dirty_ = false;
    bool closed_ = false;

    // UI thread only.
    QList<QPointer<NotesWatch>> watchers_;

    friend class quorvia::AppDatabase;
};

} // namespace detail

namespace {

template <typename R>
QCoro::Task<R> run(const std::shared_ptr<detail::DatabaseCore>& core, quint64 scope, std::function<R(sqlite3*)> work,
                   bool open = true) {
    return detail::awaitOutcome<R>(core->post<R>(scope, std::move(work), open));
}

} // namespace

AppDatabase AppDatabase::atPath(const QString& path) {
    return AppDatabase(std::make_shared<detail::DatabaseCore>(path, false), 0, 0);
}

AppDatabase AppDatabase::readOnlyAtPath(const QString& path) {
    return AppDatabase(std::make_shared<detail::DatabaseCore>(path, true), 0, 0);
}

const QString& AppDatabase::path() const { return core_->path(); }

QCoro::Task<void> AppDatabase::insertNotes(QList<NotesCompanion> companions) const {
    for (const NotesCompanion& c : companions) {
        validateInsert(c);
    }
    if (companions.isEmpty()) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    const int depth = depth_;
    return run<void>(core_, scope_, [core = core_.get(), companions = std::move(companions), depth](sqlite3* db) {
        // One savepoint covers the batch; outside a transaction it is the batch's own transaction.
        const QByteArray name = "batch" + QByteArray::number(depth);
        execute(db, ("SAVEPOINT " + name).constData());
        try {
            std::map<QByteArray, std::unique_ptr<Statement>> prepared;
            for (const NotesCompanion& c : companions) {
                PresentColumns columns = presentColumns(c);
                const QByteArray key = columns.names.join(',');
                auto& statement = prepared[key];
                if (!statement) {
                    QByteArray sql = "INSERT INTO \"notes\" (" + key + ") VALUES (";
                    for (int i = 0; i < columns.names.size(); ++i) {
                        sql += i ? ", ?" : "?";
                    }
                    statement = std::make_unique<Statement>(db, sql + ")");
                }
                statement->reset();
                for (size_t i = 0; i < columns.binders.size(); ++i) {
                    columns.binders[i](*statement, static_cast<int>(i + 1));
                }
                statement->step();
            }
            execute(db, ("RELEASE " + name).constData());
        } catch (...) {
            sqlite3_exec(db, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
            throw;
        }
        core->changed();
    });
}

QCoro::Task<QList<Note>> AppDatabase::searchNotes(QString query) const {
    const QString trimmedQuery = trimmed(query);
    return run<QList<Note>>(core_, scope_, [trimmedQuery](sqlite3* db) {
        if (trimmedQuery.isEmpty()) {
            Statement all(db, QByteArray(selectColumns) + " ORDER BY \"updated\" DESC");
            return readNotes(all);
        }
        Statement search(db, QByteArray(selectColumns)
                                 + " WHERE \"title\" LIKE ?1 OR \"content\" LIKE ?2 OR \"tags\" LIKE ?3"
                                   " ORDER BY \"updated\" DESC");
        const QString pattern = u'%' + trimmedQuery + u'%';
        search.bind(1, pattern);
        search.bind(2, pattern);
        search.bind(3, pattern);
        return readNotes(search);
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

void detail::DatabaseCore::refreshWatchers() {
    watchers_.removeAll(nullptr);
    for (const QPointer<NotesWatch>& watch : std::as_const(watchers_)) {
        refresh(watch);
    }
}

void detail::DatabaseCore::refresh(NotesWatch* watch) {
    [](AppDatabase db, QPointer<NotesWatch> target) -> QCoro::Task<void> {
        QString failure;
        QList<Note> notes;
        try {
            notes = co_await db.searchNotes(target->query());
        } catch (const std::exception& error) {
            failure = displayForm(error);
        }
        if (!target) {
            co_return;
        }
        if (failure.isNull()) {
            Q_EMIT target->results(notes);
        } else {
            Q_EMIT target->failed(failure);
        }
    }(AppDatabase(shared_from_this(), 0, 0), watch);
}

namespace {

// Runs one writing statement; the watchers hear of it when it changed rows.
template <typename Bind>
QCoro::Task<void> write(const std::shared_ptr<detail::DatabaseCore>& core, quint64 scope, QByteArray sql, Bind bind) {
    return run<void>(core, scope, [c = core.get(), sql, bind](sqlite3* db) {
        Statement statement(db, sql);
        bind(statement);
        statement.step();
        if (sqlite3_changes(db) > 0) {
            c->changed();
        }
    });
}

} // namespace

QCoro::Task<void> AppDatabase::deleteAllNotes() const {
    return write(core_, scope_, "DELETE FROM \"notes\"", [](Statement&) {});
}

QCoro::Task<QList<Note>> AppDatabase::allNotes() const {
    return run<QList<Note>>(core_, scope_, [](sqlite3* db) {
        Statement statement(db, selectColumns);
        return readNotes(statement);
    });
}

QCoro::Task<QList<Note>> AppDatabase::notesOfSource(QString sourceFile) const {
    return run<QList<Note>>(core_, scope_, [sourceFile](sqlite3* db) {
        Statement statement(db, QByteArray(selectColumns) + " WHERE \"source_file\" = ?1");
        statement.bind(1, sourceFile);
        return readNotes(statement);
    });
}

QCoro::Task<void> AppDatabase::deleteNotesOfSource(QString sourceFile) const {
    return write(core_, scope_, "DELETE FROM \"notes\" WHERE \"source_file\" = ?1",
                 [sourceFile](Statement& s) { s.bind(1, sourceFile); });
}

QCoro::Task<void> AppDatabase::deleteNote(qint64 id) const {
    return write(core_, scope_, "DELETE FROM \"notes\" WHERE \"id\" = ?1", [id](Statement& s) { s.bind(1, id); });
}

QCoro::Task<void> AppDatabase::updateNote(qint64 id, NotesCompanion changes) const {
    changes.id.reset();
    return run<void>(core_, scope_, [core = core_.get(), id, changes](sqlite3* db) {
        PresentColumns columns = presentColumns(changes);
        if (columns.names.isEmpty()) {
            return;
        }
        QByteArray sql = "UPDATE \"notes\" SET ";
        for (int i = 0; i < columns.names.size(); ++i) {
            sql += (i ? ", " : "") + columns.names[i] + " = ?";
        }
        Statement statement(db, sql + " WHERE \"id\" = ?");
        for (size_t i = 0; i < columns.binders.size(); ++i) {
            columns.binders[i](statement, static_cast<int>(i + 1));
        }
        statement.bind(static_cast<int>(columns.binders.size() + 1), id);
        statement.step();
        if (sqlite3_changes(db) > 0) {
            core->changed();
        }
    });
}

QCoro::Task<AppDatabase> AppDatabase::begin() const {
    const std::shared_ptr<detail::DatabaseCore> core = core_;
    const quint64 outer = scope_;
    const quint64 scope = outer != 0 ? outer : core->newScope();
    const int depth = depth_ + 1;
    co_await run<void>(core, outer, [c = core.get(), scope, depth](sqlite3* db) {
        if (depth == 1) {
            execute(db, "BEGIN IMMEDIATE");
            c->beginScope(scope);
        } else {
            execute(db, ("SAVEPOINT tx" + QByteArray::number(depth)).constData());
        }
    });
    co_return AppDatabase(core, scope, depth);
}

QCoro::Task<void> AppDatabase::finish(bool commit) const {
    return run<void>(core_, scope_, [core = core_.get(), commit, depth = depth_](sqlite3* db) {
        if (depth == 1) {
            if (commit) {
                try {
                    execute(db, "COMMIT");
                } catch (...) {
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    core->endScope(false);
                    throw;
                }
            } else {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            core->endScope(commit);
            return;
        }
        const QByteArray name = "tx" + QByteArray::number(depth);
        if (!commit) {
            execute(db, ("ROLLBACK TO " + name).constData());
        }
        execute(db, ("RELEASE " + name).constData());
    });
}

QCoro::Task<void> AppDatabase::close() const {
    return run<void>(
        core_, 0,
        [core = core_.get()](sqlite3* db) {
            sqlite3_close(db);
            core->db_ = nullptr;
            core->markClosed();
        },
        false);
}

} // namespace quorvia
