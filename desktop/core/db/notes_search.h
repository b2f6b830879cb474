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

// A search's statement: its columns, its further conditions (named parameters that `bind` sets)
// and what follows the conditions (the order).
struct MatchQuery {
    QByteArray select;
    QByteArray where;
    QByteArray tail;
    std::function<void(Statement&)> bind;
};

// How rows are held against a query, decided once for a request: the query trimmed and composed
// (stored text is compared in composed form, see notesSql::matches), the LIKE pattern around it,
// and the test of one row as an SQL expression (every row passes an empty query).
struct Match {
    QString query;
    QString pattern;
    QByteArray test;

    static Match of(sqlite3* db, const QString& query);
    bool everyRow() const { return query.isEmpty(); }
    // Binds :pattern and :query where the statement has them.
    void bind(Statement& statement) const;
};

// The statement of the query with a test of the match (none: only the query's conditions);
// rows under an import's staging key are left out.
QByteArray matchSql(sqlite3* db, const MatchQuery& q, const QByteArray& test);

// The condition that leaves out the rows an import hides (notesSql::createStaging), written out
// for the stagings of the moment: "1" when there are none, else a test of the source and the id
// that a walk of the list's index answers from the index alone.
QByteArray visibleRows(sqlite3* db);

// Hands `row` every row that matches as findNotes does, in the statement's order, until `row`
// returns false.
void forEachMatch(sqlite3* db, const Match& match, const MatchQuery& q, const std::function<bool(Statement&)>& row);

// The notes whose title, plain text or tags match `query` as a LIKE pattern between two `%`
// (ASCII case folded, `%` and `_` wildcards), trimmed first; every note for an empty query.
// Newest first. `select` names the columns (noteSelection).
QList<Note> findNotes(sqlite3* db, const QByteArray& select, const QString& query);

// The query of the search index that every match of the pattern satisfies: each trigram of the
// longest run without wildcards, when that run has the three characters a trigram needs.
std::optional<QString> indexQuery(const QString& pattern);

} // namespace quorvia::detail
