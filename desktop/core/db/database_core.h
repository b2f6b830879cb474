#pragma once

#include "async.h"
#include "db/connection.h"
#include "db/lock_wait.h"
#include "db/notes_watch.h"

#include <QFuture>
#include <QList>
#include <QObject>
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

// Receives, on the UI thread, the word that a core has rows to announce.
class Announcer : public QObject {
    Q_OBJECT
public:
    Announcer();
    Q_INVOKABLE void deliver();
};

// The worker thread, its queue and the connection. Only the worker touches the connection;
// only the UI thread touches the watchers.
class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
public:
    // Runs on the worker with the connection, or with the failure that kept it from running.
    using Job = std::function<void(Connection*, std::exception_ptr)>;

    DatabaseCore(QString path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {}
    ~DatabaseCore();
    DatabaseCore(const DatabaseCore&) = delete;
    DatabaseCore& operator=(const DatabaseCore&) = delete;

    const QString& path() const { return path_; }

    // Queues a job for the worker; jobs run whole, one at a time, in arrival order. Jobs hold no
    // strong reference to the core, so it is never destroyed on its own worker thread.
    void submit(Access access, Job job);

    // UI side.
    void addWatcher(NotesWatch* watch) { watchers_.append(watch); }
    void refresh(NotesWatch* watch);

private:
    struct Queued {
        Access access;
        Job job;
    };

    sqlite3* connection();
    void loop();
    void runJob(Queued& queued);
    void closeConnection();
    bool indexStepDue() const;
    void indexNextStep();
    void noticeOtherWriters();
    friend class Announcer;
    void announce();
    static void deliverAnnouncements();
    void refreshWatchers();

    QString path_;
    bool readOnly_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    bool stopping_ = false;
    std::thread worker_;

    // Worker thread only.
    sqlite3* db_ = nullptr;
    std::exception_ptr openError_;
    bool closed_ = false;
    bool indexBehind_ = false; // rows may wait for the search index
    bool indexBlocked_ = false; // the last step found the file locked by another connection
    qint64 dataVersion_ = -1;   // of the file as last seen; another connection's commit changes it
    LockWait lockWait_;

    // UI thread only.
    QList<QPointer<NotesWatch>> watchers_;
};

} // namespace quorvia::detail
