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

void DatabaseCore::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { loop(); });
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void DatabaseCore::changed() {
    indexBehind_ = true;
    if (activeScope_ != 0) {
        dirty_ = true;
    } else {
        announce();
    }
}

void DatabaseCore::beginScope(quint64 scope) {
    activeScope_ = scope;
    dirty_ = false;
}

void DatabaseCore::endScope(bool committed) {
    activeScope_ = 0;
    if (committed && dirty_) {
        announce();
    }
    dirty_ = false;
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
        const auto ready = [this] { return stopping_ || runnable() != queue_.end() || indexStepDue(); };
        if (!indexBlocked_) {
            wake_.wait(lock, ready);
        } else if (!wake_.wait_for(lock, std::chrono::milliseconds(250), ready)) {
            indexBehind_ = true; // the file was locked: another try
            continue;
        }
        auto it = runnable();
        if (it == queue_.end()) {
            if (stopping_) {
                return; // nothing runnable
            }
            // Idle: one small step of the search index, then the queue is looked at again.
            lock.unlock();
            indexNextStep();
            lock.lock();
            continue;
        }
        Job job = std::move(*it);
        queue_.erase(it);
        lock.unlock();
        if (job.scope != 0 && job.scope != activeScope_) {
            job.reject(std::make_exception_ptr(StateError(QStringLiteral("이미 끝난 트랜잭션입니다."))));
        } else {
            job.run();
            noticeOtherWriters();
        }
        lock.lock();
    }
}

// Outside a transaction the oldest request runs; inside one, the oldest of that
// transaction, and everything else waits in its order.
std::deque<DatabaseCore::Job>::iterator DatabaseCore::runnable() {
    if (activeScope_ == 0) {
        return queue_.begin();
    }
    return std::find_if(queue_.begin(), queue_.end(), [this](const Job& j) { return j.scope == activeScope_; });
}

bool DatabaseCore::indexStepDue() const { return indexBehind_ && activeScope_ == 0 && db_ && !closed_; }

namespace {

qint64 integerOf(sqlite3* db, const char* sql, std::optional<qint64> parameter = std::nullopt) {
    Statement statement(db, sql);
    if (parameter) {
        statement.bind(1, *parameter);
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
        statement.bind(1, to);
        statement.step();
    }
    return true;
}

// Indexes the rows after `from` up to `to`, lists those whose text is not composed, and marks
// the index as covering them.
void indexRows(sqlite3* db, qint64 from, qint64 to) {
    for (const char* sql : {notesSql::indexStep, notesSql::listUncomposed}) {
        Statement step(db, sql);
        step.bind(1, from);
        step.bind(2, to);
        step.step();
    }
    Statement mark(db, notesSql::setIndexedUpTo);
    mark.bind(1, to);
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
        statement.bind(1, to);
        statement.step();
    }
    return true;
}

void indexTerms(sqlite3* db, qint64 from, qint64 to) {
    Statement step(db, notesSql::termsStep);
    step.bind(1, from);
    step.bind(2, to);
    step.step();
    Statement mark(db, notesSql::setTermsUpTo);
    mark.bind(1, to);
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
    if (!db_ || closed_ || readOnly_ || activeScope_ != 0) {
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

void DatabaseCore::announce() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            if (auto core = weak.lock()) {
                core->refreshWatchers();
            }
        },
        Qt::QueuedConnection);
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

void DatabaseCore::refresh(NotesWatch* watch) { deliverSearch(AppDatabase(shared_from_this(), 0, 0), watch); }

} // namespace quorvia::detail
