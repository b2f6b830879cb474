#pragma once

#include "db/note.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

namespace quorvia::detail {

// The notes whose title, plain text or tags match `query` as a LIKE pattern between two `%`
// (ASCII case folded, `%` and `_` wildcards), trimmed first; every note for an empty query.
// Newest first. `select` names the columns (notesSql::selectAll or selectList).
QList<Note> findNotes(sqlite3* db, const char* select, const QString& query);

// The query of the search index that every match of the pattern satisfies: each trigram of the
// longest run without wildcards, when that run has the three characters a trigram needs.
std::optional<QString> indexQuery(const QString& pattern);

} // namespace quorvia::detail
