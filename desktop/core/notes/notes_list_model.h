#pragma once

#include "db/database.h"
#include "db/notes_list.h"
#include "keyed_rows_model.h"
#include "work_scope.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvia {

// The notes list as the page shows it: rows are read from the database a page at a time as the
// view scrolls (keyset on the list's order), with the count of the whole list asked apart. A new
// filter, or a change of the database, reads the shown rows again and changes the model by rows;
// the rows shown stay until the new ones arrive. A newer read ends the older one where it runs.
class NotesListModel : public KeyedRowsModel<Note> {
    Q_OBJECT
public:
    static constexpr int pageSize = 100;

    NotesListModel(AppDatabase db, QObject* parent = nullptr);

    // `countTest`, when given, stands for the filter's file test in the count (which asks about
    // every source file, where the rows ask about a page's).
    void setFilter(NotesListFilter filter, std::function<bool(const QString&)> countTest = {});
    const NotesListFilter& filter() const { return filter_; }
    // Reads the shown rows and the count again.
    void reload();
    void setHighlighted(std::optional<qint64> id);
    // Whether a row's source file can't be read now (asked on this thread; no file is looked at).
    void setNotReadableTest(std::function<bool(const QString&)> test) { notReadable_ = std::move(test); }

    const QList<Note>& notes() const { return rows(); }
    // Whether rows of the current filter have arrived.
    bool listed() const { return listed_; }
    // Rows are being read (the shown ones again, or further ones).
    bool reading() const { return reading_ || fetching_; }
    // The count of the current rows is being read (the last one known stays until then).
    bool counting() const { return counting_; }
    // Of the whole list; nothing until it is first known.
    std::optional<qint64> count() const { return count_; }
    // Whether the note is in the whole list (not only among the rows read so far).
    QCoro::Task<bool> contains(qint64 id) const;

    QVariant data(const QModelIndex& index, int role) const override;
    // What a row's subtitle begins with while its source file's folder can't be read.
    static QString notReadableMark();
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    // Rows of a new read have arrived (the list may be unchanged).
    void rowsRead();
    void countChanged();

private:
    QCoro::Task<void> readShown(WorkScope::Token token, int limit);
    QCoro::Task<void> readNext(WorkScope::Token token);
    QCoro::Task<void> readCount(WorkScope::Token token);

    AppDatabase db_;
    NotesListFilter filter_;
    std::function<bool(const QString&)> countTest_;
    WorkScope scope_;
    bool more_ = false;
    bool fetching_ = false; // further rows are being read
    bool reading_ = false;  // the shown rows are being read again
    bool listed_ = false;
    bool counting_ = false;
    std::optional<qint64> count_;
    std::optional<qint64> highlighted_;
    std::function<bool(const QString&)> notReadable_;
};

// "yyyy-MM-dd HH:mm" in local time; empty for no date.
QString formatNoteDate(const std::optional<QDateTime>& date);

} // namespace quorvia
