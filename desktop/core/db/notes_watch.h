#pragma once

#include "db/note.h"

#include <QList>
#include <QObject>
#include <QString>

namespace quorvia {

// A live search: delivers the current result at once and a fresh one after every change that
// is committed through the same database, in the list form of AppDatabase::searchNoteList.
// Dropping the object ends the subscription.
class NotesWatch : public QObject {
    Q_OBJECT
public:
    NotesWatch(QString query, QObject* parent) : QObject(parent), query_(std::move(query)) {}
    const QString& query() const { return query_; }
Q_SIGNALS:
    void results(const QList<Note>& notes);
    void failed(const QString& error);

private:
    QString query_;
};

} // namespace quorvia
