#include "db/database_core.h"

#include "db/database.h"
#include "db/schema.h"
#include "errors.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>

namespace quorvia::detail {

DatabaseCore::~DatabaseCore() {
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
            db_ = openNotesConnection(path_, readOnly_);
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
std::deque<DatabaseCore::Job>::iterator DatabaseCore::runnable() {
    if (activeScope_ == 0) {
        return queue_.begin();
    }
    return std::find_if(queue_.begin(), queue_.end(), [this](const Job& j) { return j.scope == activeScope_; });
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
    for (const QPointer<NotesWatch>& watch : std::as_const(watchers_)) {
        refresh(watch);
    }
}

namespace {

QCoro::Task<void> deliverSearch(AppDatabase db, QPointer<NotesWatch> target) {
    QString failure;
    QList<Note> notes;
    try {
        notes = co_await db.searchNoteList(target->query());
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
