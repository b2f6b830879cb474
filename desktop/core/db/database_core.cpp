#include "db/database_core.h"
#include "diagnostics.h"

#include "db/database.h"
#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"
#include "errors.h"
#include "search/search_sql.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace quorvia::detail {

DatabaseCore::~DatabaseCore() {
    lockWait_.stop();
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

void DatabaseCore::submit(Access access, Job job) {
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { loop(); });
        }
        queue_.push_back(Queued{access, std::move(job)});
    }
    wake_.notify_all();
}

void DatabaseCore::closeConnection() {
    sqlite3_close(db_);
    db_ = nullptr;
    closed_ = true;
    indexBlocked_ = false;
}

sqlite3* DatabaseCore::connection() {
    if (closed_) {
        throw StateError(QStringLiteral("노트 데이터베이스가 닫혔습니다."));
    }
    if (openError_) {
        std::rethrow_exception(openError_);
    }
    if (!db_) {
        try {
            db_ = openNotesConnection(path_, readOnly_, lockWait_);
            // Every search of the notes holds rows against the search's rule.
            registerSearchFunctions(db_);
            indexBehind_ = !readOnly_;
        } catch (const SchemaVersionError&) {
            // Never touched again: every later request fails the same way.
            openError_ = std::current_exception();
            throw;
        }
    }
    return db_;
}

void DatabaseCore::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto ready = [this] { return stopping_ || !queue_.empty() || indexStepDue(); };
        if (!indexBlocked_) {
            wake_.wait(lock, ready);
        } else if (!wake_.wait_for(lock, std::chrono::milliseconds(250), ready)) {
            indexBehind_ = true; // the file was locked: another try
            continue;
        }
        if (queue_.empty()) {
            if (stopping_) {
                return;
            }
            // Idle: one small step of the search index, then the queue is looked at again.
            lock.unlock();
            indexNextStep();
            lock.lock();
            continue;
        }
        Queued queued = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        runJob(queued);
        lock.lock();
    }
}

namespace {

// While a read job runs, the connection refuses every write.
class ReadOnlyWhile {
public:
    explicit ReadOnlyWhile(sqlite3* db) : db_(db) { execute(db_, "PRAGMA query_only = 1"); }
    ~ReadOnlyWhile() { executeQuietly(db_, "PRAGMA query_only = 0"); }
    ReadOnlyWhile(const ReadOnlyWhile&) = delete;
    ReadOnlyWhile& operator=(const ReadOnlyWhile&) = delete;

private:
    sqlite3* db_;
};

} // namespace

void DatabaseCore::runJob(Queued& queued) {
    if (queued.access == Access::close) {
        closeConnection();
        Connection none(nullptr, this);
        queued.job(&none, {});
        return;
    }
    sqlite3* db = nullptr;
    try {
        db = connection();
    } catch (...) {
        queued.job(nullptr, std::current_exception());
        return;
    }
    Connection connection(db, this);
    {
        std::optional<ReadOnlyWhile> readOnly;
        if (queued.access == Access::read && !readOnly_) {
            try {
                readOnly.emplace(db);
            } catch (...) {
                queued.job(nullptr, std::current_exception());
                return;
            }
        }
        queued.job(&connection, {});
    }
    if (!sqlite3_get_autocommit(db)) {
        executeQuietly(db, "ROLLBACK"); // never left open past its job
    }
    if (connection.committed_) {
        indexBehind_ = true;
        announce();
    }
    noticeOtherWriters();
}

bool DatabaseCore::indexStepDue() const { return indexBehind_ && db_ && !closed_; }

namespace {

qint64 integerOf(sqlite3* db, const char* sql, std::optional<qint64> parameter = std::nullopt) {
    Statement statement(db, sql);
    if (parameter) {
        statement.bind(":from", *parameter);
    }
    statement.step();
    return statement.integer(0);
}

// Looks at the next rows that a change left unchecked; returns whether there were any.
bool checkChangedRows(sqlite3* db) {
    Statement next(db, notesSql::nextCheckStep);
    next.step();
    if (next.isNull(0)) {
        return false;
    }
    const qint64 to = next.integer(0);
    for (const char* sql : {notesSql::dropComposed, notesSql::markChecked}) {
        Statement statement(db, sql);
        statement.bind(":to", to);
        statement.step();
    }
    return true;
}

// Indexes the rows after `from` up to `to`, lists those whose text is not composed, and marks
// the index as covering them.
void indexRows(sqlite3* db, qint64 from, qint64 to) {
    for (const char* sql : {notesSql::indexStep, notesSql::listUncomposed}) {
        Statement step(db, sql);
        step.bind(":from", from);
        step.bind(":to", to);
        step.step();
    }
    Statement mark(db, notesSql::setIndexedUpTo);
    mark.bind(":to", to);
    mark.step();
}

// Indexes the next rows after the covered ones. Returns whether rows were indexed.
bool indexRowsAfter(sqlite3* db) {
    const qint64 from = integerOf(db, notesSql::indexedUpTo);
    const qint64 to = integerOf(db, notesSql::nextIndexStep, from);
    if (to == from) {
        return false;
    }
    indexRows(db, from, to);
    return true;
}

// Brings the next listed rows of the terms index up to date; returns whether there were any.
bool refreshStaleTerms(sqlite3* db) {
    Statement next(db, notesSql::nextStaleStep);
    next.step();
    if (next.isNull(0)) {
        return false;
    }
    const qint64 to = next.integer(0);
    for (const char* sql : notesSql::staleSteps) {
        Statement statement(db, sql);
        statement.bind(":to", to);
        statement.step();
    }
    return true;
}

void indexTerms(sqlite3* db, qint64 from, qint64 to) {
    Statement step(db, notesSql::termsStep);
    step.bind(":from", from);
    step.bind(":to", to);
    step.step();
    Statement mark(db, notesSql::setTermsUpTo);
    mark.bind(":to", to);
    mark.step();
}

bool indexTermsAfter(sqlite3* db) {
    const qint64 from = integerOf(db, notesSql::termsUpTo);
    const qint64 to = integerOf(db, notesSql::nextIndexStep, from);
    if (to == from) {
        return false;
    }
    indexTerms(db, from, to);
    return true;
}

} // namespace

void indexBatch(sqlite3* db, const std::vector<qint64>& ids) {
    if (ids.empty()) {
        return;
    }
    if (hasTermsIndex(db)) {
        // As below, for the terms index.
        const qint64 upTo = integerOf(db, notesSql::termsUpTo);
        const auto past = static_cast<qint64>(std::count_if(ids.cbegin(), ids.cend(), [upTo](qint64 id) { return id > upTo; }));
        if (past > 0 && integerOf(db, notesSql::countAfter, upTo) == past) {
            indexTerms(db, upTo, integerOf(db, notesSql::lastId));
        }
    }
    if (!hasSearchIndex(db)) {
        return;
    }
    const qint64 upTo = integerOf(db, notesSql::indexedUpTo);
    const auto past = static_cast<qint64>(std::count_if(ids.cbegin(), ids.cend(), [upTo](qint64 id) { return id > upTo; }));
    // Rows of the batch at or below the covered ids are indexed by the triggers; the others are
    // indexed here when no other row waits for the index (the index covered everything before).
    if (past > 0 && integerOf(db, notesSql::countAfter, upTo) == past) {
        indexRows(db, upTo, integerOf(db, notesSql::lastId));
    }
}

// Checks changed rows or indexes the next rows, in a transaction of its own. A failure only
// leaves them to the search's own scan until the next change tries again.
// It waits only briefly for another connection's lock; when that is not enough, the worker tries
// again a little later.
void DatabaseCore::indexNextStep() {
    indexBehind_ = false;
    indexBlocked_ = false;
    lockWait_.setBrief(true);
    try {
        const bool trigrams = hasSearchIndex(db_);
        const bool terms = hasTermsIndex(db_);
        if (trigrams || terms) {
            execute(db_, "BEGIN IMMEDIATE");
            const bool more = (trigrams && (checkChangedRows(db_) || indexRowsAfter(db_))) ||
                              (terms && (refreshStaleTerms(db_) || indexTermsAfter(db_)));
            execute(db_, "COMMIT");
            indexBehind_ = more;
        }
    } catch (const DatabaseBusyError&) {
        executeQuietly(db_, "ROLLBACK");
        indexBlocked_ = true;
    } catch (const DatabaseError& error) {
        // Searches scan the rows the index does not cover yet.
        qCWarning(log::db) << "search index step:" << error.what();
        executeQuietly(db_, "ROLLBACK");
    }
    lockWait_.setBrief(false);
}

// Rows that another connection (another Quorvia on the same root) wrote wait for the index as
// ours do; so do ours when the last step found the file locked. Looked at after every request,
// outside a transaction, without waiting for a lock.
void DatabaseCore::noticeOtherWriters() {
    if (!db_ || closed_ || readOnly_) {
        return;
    }
    lockWait_.setBrief(true);
    try {
        Statement version(db_, "PRAGMA data_version");
        version.step();
        const qint64 seen = version.integer(0);
        indexBehind_ = indexBehind_ || indexBlocked_ || (dataVersion_ >= 0 && seen != dataVersion_);
        dataVersion_ = seen;
    } catch (const DatabaseError& error) {
        qCWarning(log::db) << "other writers not looked for:" << error.what();
        indexBehind_ = true;
    }
    lockWait_.setBrief(false);
}

namespace {

// The cores with rows to announce. The call posted to the UI thread is made by name, so that Qt
// itself builds and hands over what it carries, under a lock of its own where ThreadSanitizer (Qt
// is not built for it) cannot see an ordering; this mutex shows that the cores were written first.
std::mutex announcedMutex;
std::vector<std::weak_ptr<DatabaseCore>> announced;

} // namespace

Announcer::Announcer() { moveToThread(QCoreApplication::instance()->thread()); }

void Announcer::deliver() { DatabaseCore::deliverAnnouncements(); }

void DatabaseCore::announce() {
    {
        std::lock_guard lock(announcedMutex);
        announced.push_back(weak_from_this());
    }
    static Announcer* const announcer = new Announcer;
    QMetaObject::invokeMethod(announcer, "deliver", Qt::QueuedConnection);
}

void DatabaseCore::deliverAnnouncements() {
    std::vector<std::weak_ptr<DatabaseCore>> cores;
    {
        std::lock_guard lock(announcedMutex);
        cores.swap(announced);
    }
    for (const std::weak_ptr<DatabaseCore>& weak : cores) {
        if (auto core = weak.lock()) {
            core->refreshWatchers();
        }
    }
}

void DatabaseCore::refreshWatchers() {
    watchers_.removeAll(nullptr);
    const QList<QPointer<NotesWatch>> watchers = watchers_;
    for (const QPointer<NotesWatch>& watch : watchers) {
        if (watch) {
            Q_EMIT watch->changed();
        }
        if (watch && watch->searches()) {
            refresh(watch);
        }
    }
}

namespace {

QCoro::Task<void> deliverSearch(AppDatabase db, QPointer<NotesWatch> target) {
    QString failure;
    QList<Note> notes;
    try {
        notes = co_await db.searchNoteList(target->query(), target->gone());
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
}

} // namespace

void DatabaseCore::refresh(NotesWatch* watch) { deliverSearch(AppDatabase(shared_from_this()), watch); }

} // namespace quorvia::detail
