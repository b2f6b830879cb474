#pragma once

#include "db/note.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <vector>

namespace quorvia::detail {

class Statement;

// The present fields of a companion as columns: their quoted names and, in the same order, the
// values to bind. Absent fields stay out of the SQL altogether.
class NoteColumns {
public:
    explicit NoteColumns(const NotesCompanion& companion);

    bool isEmpty() const { return names_.isEmpty(); }
    // The quoted names joined by commas; equal lists share one prepared insert.
    QByteArray nameList() const;
    QByteArray insertSql() const;
    // Sets the columns of the row whose id is bound after them.
    QByteArray updateSql() const;
    // Binds the values from parameter 1 on; returns the first parameter left unbound.
    int bindTo(Statement& statement) const;

private:
    template <typename Value>
    void add(const char* name, const std::optional<Value>& field);

    QList<QByteArray> names_;
    std::vector<std::function<void(Statement&, int)>> binders_;
};

} // namespace quorvia::detail
