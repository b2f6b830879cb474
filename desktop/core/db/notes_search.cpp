/*
 * Turns search text into an SQL condition on the notes table and hands the matching rows to a
 * callback. The query is trimmed and composed, then takes one route: no condition when empty, the
 * title's initials, a composed scan when the file has no index, or the trigram index with a scan
 * behind it. rowMatch chooses in the same way but leaves the trigrams out, so a change to the
 * routes belongs in both.
 */
#include "db/notes_search.h"

#include "db/lock_wait.h"
#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"
#include "errors.h"
#include "text.h"

namespace quorvia::detail {

std::optional<QString> indexQuery(const QString& pattern) {
    QList<uint> longest;
    // LIKE reads the pattern up to a NUL, and so does the index's query parser.
    const QString seen = pattern.left(pattern.indexOf(QChar(u'\0')));
    // The runs between LIKE's wildcards; trigrams count code points, not UTF-16 units.
    qsizetype start = 0;
    // The pass at i == size closes the last run. "ab%cdef" gives the runs "ab" and "cdef"; the
    // longer one yields "cde" AND "def".
    for (qsizetype i = 0; i <= seen.size(); ++i) {
        if (i < seen.size() && seen[i] != u'%' && seen[i] != u'_') {
            continue;
        }
        QList<uint> points = QStringView(seen).mid(start, i - start).toUcs4();
        if (points.size() > longest.size()) {
            longest = std::move(points);
        }
        start = i + 1;
    }
    if (longest.size() < 3) {
        return std::nullopt;
    }
    QStringList trigrams;
    for (qsizetype i = 0; i + 3 <= longest.size(); ++i) {
        const QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(longest.constData() + i), 3);
        trigrams << u'"' + QString(trigram).replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    // A repeated run such as "aaaa" gives "aaa" twice; one term says as much.
    trigrams.removeDuplicates();
    return trigrams.join(QStringLiteral(" AND "));
}

namespace {

void runMatches(sqlite3* db, const QByteArray& sql, const QString& pattern, const std::optional<QString>& candidates,
                const MatchQuery& q, const std::function<bool(Statement&)>& row, bool& delivered) {
    Statement search(db, sql);
    bindPattern(search, pattern);
    // Only the indexed condition has a ?4.
    if (candidates) {
        search.bind(4, *candidates);
    }
    if (q.bind) {
        q.bind(search);
    }
    while (search.step()) {
        // Set before the callback runs, so an error thrown from inside it also counts as
        // delivered.
        delivered = true;
        if (!row(search)) {
            return;
        }
    }
}

// The parts are joined by a bare AND, so an OR at the top level of `q.where` needs its own
// parentheses.
QByteArray matchSql(const MatchQuery& q, const char* match) {
    QByteArray where;
    if (match) {
        where += match;
    }
    if (!q.where.isEmpty()) {
        where += (where.isEmpty() ? "" : " AND ") + q.where;
    }
    return q.select + (where.isEmpty() ? QByteArray() : " WHERE " + where) + q.tail;
}

} // namespace

void bindPattern(Statement& statement, const QString& pattern) {
    if (!pattern.isNull()) {
        statement.bind(1, pattern);
        statement.bind(2, pattern);
        statement.bind(3, pattern);
    }
}

RowMatch rowMatch(sqlite3* db, const QString& query) {
    const QString trimmedQuery = toNfc(trimmed(query));
    if (trimmedQuery.isEmpty()) {
        return {"1", QString()};
    }
    // Tested before the index, whose trigrams come from the stored text and not from its initials.
    if (isInitialConsonants(trimmedQuery)) {
        return {notesSql::matchesInitials, u'%' + trimmedQuery + u'%'};
    }
    return {hasSearchIndex(db) ? notesSql::matchesByForm : notesSql::matches, u'%' + trimmedQuery + u'%'};
}

void forEachMatch(sqlite3* db, const QString& query, const MatchQuery& q, const std::function<bool(Statement&)>& row) {
    // Stored text is compared in composed form (see notesSql::matches): so is the query.
    const QString trimmedQuery = toNfc(trimmed(query));
    bool delivered = false;
    if (trimmedQuery.isEmpty()) {
        runMatches(db, matchSql(q, nullptr), QString(), std::nullopt, q, row, delivered);
        return;
    }
    const QString pattern = u'%' + trimmedQuery + u'%';
    if (isInitialConsonants(trimmedQuery)) {
        runMatches(db, matchSql(q, notesSql::matchesInitials), pattern, std::nullopt, q, row, delivered);
        return;
    }
    if (!hasSearchIndex(db)) {
        runMatches(db, matchSql(q, notesSql::matches), pattern, std::nullopt, q, row, delivered);
        return;
    }
    if (const std::optional<QString> candidates = indexQuery(trimmedQuery)) {
        try {
            runMatches(db, matchSql(q, notesSql::indexedMatches), pattern, candidates, q, row, delivered);
            return;
        } catch (const DatabaseBusyError&) {
            // A lock or a cancellation ends the search; neither may start the slower scan.
            throw;
        } catch (const CancelledError&) {
            throw;
        } catch (const DatabaseError&) {
            // A term that the index cannot take (it fails before the first row): the scan below
            // finds the rows, or fails with its own error.
            if (delivered) {
                // The callback already has some rows, and a scan from the start would hand them
                // over again.
                throw;
            }
        }
    }
    // Reached by a query without a trigram, such as "ab", or after the index refused its terms.
    runMatches(db, matchSql(q, notesSql::matchesByForm), pattern, std::nullopt, q, row, delivered);
}

// The order is by date alone, so notes with equal dates come in no fixed order; undated ones come
// last.
QList<Note> findNotes(sqlite3* db, const char* select, const QString& query) {
    QList<Note> notes;
    forEachMatch(db, query, MatchQuery{select, {}, notesSql::newestFirst, {}}, [&notes](Statement& s) {
        notes.append(s.note());
        return true;
    });
    return notes;
}

} // namespace quorvia::detail
