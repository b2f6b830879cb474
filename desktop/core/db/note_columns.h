#pragma once

#include "db/note.h"

#include <QByteArray>

namespace quorvia::detail {

class Statement;

// The present fields of a companion as columns: their quoted names and, in the same order, the
// values to bind. Absent fields stay out of the SQL altogether. Refers to the companion, which
// must outlive it.
class NoteColumns {
public:
    explicit NoteColumns(const NotesCompanion& companion);

    bool isEmpty() const { return present_ == 0; }
    // Which columns are present, one bit each; equal sets share one prepared insert.
    unsigned present() const { return present_; }
    QByteArray insertSql() const;
    // Sets the columns of the row whose id is bound after them.
    QByteArray updateSql() const;
    // Binds the values from parameter 1 on; returns the first parameter left unbound.
    int bindTo(Statement& statement) const;

private:
    const NotesCompanion& companion_;
    unsigned present_ = 0;
};

} // namespace quorvia::detail
