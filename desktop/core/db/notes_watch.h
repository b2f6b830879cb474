#pragma once

#include "db/note.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace quorvia {

// A live search: delivers the current result at once and a fresh one after every change that
// is committed through the same database, in the list form of AppDatabase::searchNoteList.
// Dropping the object ends the subscription, and its search is skipped or stopped where it runs.
class NotesWatch : public QObject {
    Q_OBJECT
public:
    NotesWatch(QString query, QObject* parent, bool searches = true)
        : QObject(parent), query_(std::move(query)), searches_(searches) {}
    ~NotesWatch() override { *gone_ = true; }
    const QString& query() const { return query_; }
    // Whether it runs its search after a change, or only says that there was one.
    bool searches() const { return searches_; }
    // Set once the watch is gone: for the database worker, which must not touch the object.
    std::shared_ptr<const std::atomic<bool>> gone() const { return gone_; }
Q_SIGNALS:
    // Rows were committed.
    void changed();
    void results(const QList<Note>& notes);
    void failed(const QString& error);

private:
    QString query_;
    bool searches_;
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace quorvia
