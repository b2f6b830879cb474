#pragma once

#include "db/note.h"
#include "db/utf8_note.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct sqlite3;

namespace quorvia {

namespace detail {
class DatabaseCore;
// What a job does with the connection: reads (the connection refuses writes meanwhile), writes,
// or closes it.
enum class Access { read, write, close };
}

// The notes store as a job on its database thread sees it: plain calls that run at once, no
// awaits. Only a job that AppDatabase::write or read runs is handed one; it is valid for that job.
class Connection {
public:
    Connection(sqlite3* db, detail::DatabaseCore* core) : db_(db), core_(core) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // In a savepoint of their own: every row is written, or none.
    void insertNotes(const QList<NotesCompanion>& rows);
    void insertUtf8Notes(const std::vector<Utf8Note>& rows);
    std::optional<Note> note(qint64 id);
    // As AppDatabase::allNotes and searchNotes.
    QList<Note> allNotes();
    QList<Note> searchNotes(const QString& query);
    bool searchIndexCaughtUp();
    QList<Note> notesOfSource(const QString& sourceFile);
    // Every distinct source file of the notes, in no particular order.
    QStringList sourceFiles();
    void deleteNotesOfSource(const QString& sourceFile);
    // As AppDatabase::moveSources.
    void moveSources(const QString& from, const QString& to, const QString& separator);
    void deleteNote(qint64 id);
    void updateNote(qint64 id, NotesCompanion changes);
    void deleteAllNotes();

    // An import of a source staged (notesSql::createStaging): from beginStaging on, the rows
    // written under the source are hidden from every request (lists, counts, searches, the source
    // files) and its earlier rows stay; swapIn makes the staged rows the source's rows and hides
    // the earlier ones in one short step; removeHiddenBatch removes what is hidden, a batch at a
    // time, and ends the staging with the last. The next opening removes what a crash left.
    void beginStaging(const QString& sourceFile);
    qint64 stagedRows(const QString& sourceFile);
    void swapIn(const QString& sourceFile);
    // Returns whether hidden rows of the source remain.
    bool removeHiddenBatch(const QString& sourceFile, int limit);

    // Called by a statement that changed rows: the watchers hear of it once the outermost
    // transaction commits (at once when there is none).
    void changed();

private:
    friend class Transaction;
    friend class detail::DatabaseCore;

    sqlite3* db_;
    detail::DatabaseCore* core_;
    int depth_ = 0;           // open transactions: the outermost, then savepoints
    bool uncommitted_ = false; // rows changed in the open transaction
    bool committed_ = false;   // rows changed and committed by this job
};

// One transaction of a job, rolled back by the destructor unless committed. Inside another it is
// a savepoint: its rollback undoes only its own writes, its commit waits for the outer one's.
// BEGIN IMMEDIATE: the write lock is taken at once, so a read is never refused the upgrade while
// another instance writes.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    void rollback() noexcept;

    Connection& connection_;
    int depth_;
    bool outerChanges_; // whether the enclosing level had changes before this one began
    bool open_ = true;
};

} // namespace quorvia
