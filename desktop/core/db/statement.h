#pragma once

#include "db/note.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvia::detail {

// One prepared statement, finalised on scope exit. Every failure raises DatabaseError with
// SQLite's own message; a lock held elsewhere for too long raises DatabaseBusyError.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters by name (":pattern"); a name the statement does not have is a mistake of ours.
    template <typename Value>
    void bind(const QByteArray& name, const Value& value) {
        bind(parameter(name), value);
    }
    // Whether the statement has the parameter (an optional condition left out has none).
    bool hasParameter(const QByteArray& name) const;

    // The UTF-8 form is kept until the next reset, so that SQLite reads it without a copy.
    void bind(int index, const QString& text);
    // UTF-8 as it is, like bindUtf8: the bytes must outlive the next reset.
    void bind(int index, const std::string& utf8) { bindUtf8(index, utf8); }
    void bind(int index, std::string_view utf8) { bindUtf8(index, utf8); }
    // UTF-8 bound as it is: the bytes must stay alive and unchanged until the next reset.
    void bindUtf8(int index, std::string_view text);
    void bind(int index, qint64 value);
    // Nothing binds NULL.
    void bind(int index, std::optional<qint64> value);
    // Whole seconds; the sub-second part is dropped. Nothing binds NULL.
    void bind(int index, const std::optional<QDateTime>& date);
    // True while a row is available.
    bool step();
    void reset();

    // The index of a column of the result by its name (or alias).
    int column(std::string_view name) const;

    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    std::optional<QDateTime> date(int column) const;
    // The current row's notes columns, read by their names; a column the result lacks stays empty.
    Note note() const;
    // Every remaining row as a note.
    QList<Note> notes();

private:
    int parameter(const QByteArray& name) const;
    void check(int rc);
    [[noreturn]] void fail();

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<QByteArray> bound_; // the UTF-8 of the QStrings bound since the last reset
    mutable std::vector<int> noteColumns_; // where each notes column is in the result, once looked up
};

// Runs SQL without results; raises DatabaseError on failure.
void execute(sqlite3* db, const QByteArray& sql);
// Runs SQL whose own failure must not hide the error being handled (rollbacks).
void executeQuietly(sqlite3* db, const QByteArray& sql);

} // namespace quorvia::detail
