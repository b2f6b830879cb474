#pragma once

#include "async.h"
#include "db/lock_wait.h"
#include "db/notes_watch.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <thread>

struct sqlite3;

namespace quorvia::detail {

// After a batch of inserts (the ids it was given), in its transaction: when the search index
// covered every row before, it covers the batch too, so that an import leaves the idle worker
// nothing to catch up one small commit after another.
void indexBatch(sqlite3* db, const std::vector<qint64>& ids);

// The worker thread, its queue and the connection. Only the worker touches the connection;
// only the UI thread touches the watchers.
class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
public:
    DatabaseCore(QString path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {}
    ~DatabaseCore();
    DatabaseCore(const DatabaseCore&) = delete;
    DatabaseCore& operator=(const DatabaseCore&) = delete;

    const QString& path() const { return path_; }
    quint64 newScope() { return ++lastScope_; }

    // Queues work for the worker and returns its future. Jobs hold no strong reference to the
    // core, so it is never destroyed on its own worker thread.
    // `open`: the work needs the connection (opened on first use); closing does not.
    template <typename R>
    QFuture<Outcome<R>> post(quint64 scope, std::function<R(sqlite3*)> work, bool open = true);

    // Worker side: called by work that changed rows.
    void changed();
    void beginScope(quint64 scope);
    void endScope(bool committed);
    // Closes the connection for good; every later request that needs it fails.
    void closeConnection();

    // UI side.
    void addWatcher(NotesWatch* watch) { watchers_.append(watch); }
    void refresh(NotesWatch* watch);

private:
    struct Job {
        quint64 scope;
        std::function<void()> run;
        std::function<void(std::exception_ptr)> reject;
    };

    void enqueue(Job job);
    sqlite3* connection();
    void loop();
    std::deque<Job>::iterator runnable();
    bool indexStepDue() const;
    void indexNextStep();
    void noticeOtherWriters();
    void announce();
    void refreshWatchers();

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
    bool indexBehind_ = false; // rows may wait for the search index
    bool indexBlocked_ = false; // the last step found the file locked by another connection
    qint64 dataVersion_ = -1;   // of the file as last seen; another connection's commit changes it
    LockWait lockWait_;

    // UI thread only.
    QList<QPointer<NotesWatch>> watchers_;
};

template <typename R>
QFuture<Outcome<R>> DatabaseCore::post(quint64 scope, std::function<R(sqlite3*)> work, bool open) {
    auto promise = std::make_shared<QPromise<Outcome<R>>>();
    QFuture<Outcome<R>> future = promise->future();
    promise->start();
    auto settle = [promise](Outcome<R> outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    auto run = [this, settle, work = std::move(work), open] {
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
        settle(std::move(outcome));
    };
    auto reject = [settle](std::exception_ptr failure) {
        Outcome<R> outcome;
        outcome.failure = failure;
        settle(std::move(outcome));
    };
    enqueue(Job{scope, std::move(run), std::move(reject)});
    return future;
}

} // namespace quorvia::detail
