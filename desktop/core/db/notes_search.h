#pragma once

#include "db/note.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

namespace quorvia::detail {

class Statement;

// A search's statement: its columns, its further conditions (parameters from ?5 on, set by
// `bind`) and what follows the conditions (the order).
struct MatchQuery {
    QByteArray select;
    QByteArray where;
    QByteArray tail;
    std::function<void(Statement&)> bind;
};

// The test of one row against the query as an SQL expression, for a scan that looks at rows
// itself (the pattern is bound as ?1, ?2 and ?3; none for an empty query, which every row passes).
struct RowMatch {
    QByteArray expression;
    QString pattern;
};
RowMatch rowMatch(sqlite3* db, const QString& query);
// Binds a match's pattern as ?1, ?2 and ?3 (nothing for an empty query's null pattern).
void bindPattern(Statement& statement, const QString& pattern);

// Hands `row` every row that matches the query as findNotes does, in the statement's order,
// until `row` returns false.
void forEachMatch(sqlite3* db, const QString& query, const MatchQuery& q, const std::function<bool(Statement&)>& row);

// The notes whose title, plain text or tags match `query` as a LIKE pattern between two `%`
// (ASCII case folded, `%` and `_` wildcards), trimmed first; every note for an empty query.
// Newest first. `select` names the columns (notesSql::selectAll or selectList).
QList<Note> findNotes(sqlite3* db, const char* select, const QString& query);

// The query of the search index that every match of the pattern satisfies: each trigram of the
// longest run without wildcards, when that run has the three characters a trigram needs.
std::optional<QString> indexQuery(const QString& pattern);

} // namespace quorvia::detail
