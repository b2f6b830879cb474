#include "db/notes_search.h"

#include "db/lock_wait.h"
#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"
#include "errors.h"
#include "search/search_query.h"
#include "search/terms_index.h"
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

// The same Hangul as the search's keys leave spaces out between.
bool isHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x3131 && c <= 0x318E) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// A key character that the index's trigrams hold as the text had it: ASCII (the one other
// character that folds to ASCII and is composed, U+017F, the index folds alike) or a letter
// without case (Hangul, ideographs). Other cased letters may fold apart from the index's folding.
bool indexFoldsAlike(char32_t c) { return c < 0x80 || QChar::category(c) == QChar::Letter_Other; }

// Trigrams that every text the rule matches holds, AND-ed: those of the words matched as
// substrings only (not as initials, a syllable being typed or another layout), each taken where
// the key and the text agree. Two Hangul side by side can't be taken: the text may have a space
// between them. Nothing when no word gives one.
std::optional<QString> ruleIndexQuery(const QString& query) {
    QStringList trigrams;
    const SearchQuery parsed(query);
    for (const SearchQuery::Word& word : parsed.words()) {
        if (!word.patterns.isEmpty() || !word.latin.isEmpty()) {
            continue;
        }
        const QList<uint> points = word.literal.toUcs4();
        for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
            bool sound = true;
            for (qsizetype j = i; j < i + 3 && sound; ++j) {
                sound = indexFoldsAlike(points[j]) && points[j] != 0 && !(j > i && isHangul(points[j - 1]) && isHangul(points[j]));
            }
            if (sound) {
                const QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
                trigrams << u'"' + QString(trigram).replace(u'"', QStringLiteral("\"\"")) + u'"';
            }
        }
    }
    trigrams.removeDuplicates();
    if (trigrams.isEmpty()) {
        return std::nullopt;
    }
    return trigrams.join(QStringLiteral(" AND "));
}

// The index's query for a match: rows of the LIKE or rows of the rule; nothing when either
// can't be narrowed.
std::optional<QString> candidatesQuery(const QString& query) {
    const std::optional<QString> like = indexQuery(query);
    const std::optional<QString> rule = like ? ruleIndexQuery(query) : std::nullopt;
    if (!rule) {
        return std::nullopt;
    }
    return u'(' + *like + QStringLiteral(") OR (") + *rule + u')';
}

void runMatches(sqlite3* db, const QByteArray& sql, const Match& match, const std::optional<QString>& candidates,
                const MatchQuery& q, const std::function<bool(Statement&)>& row, bool& delivered,
                const QString& terms = QString()) {
    Statement search(db, sql);
    match.bind(search);
    if (candidates) {
        search.bind(":candidates", *candidates);
    }
    if (!terms.isEmpty()) {
        search.bind(":terms", terms);
    }
    if (q.bind) {
        q.bind(search);
    }
    while (search.step()) {
        delivered = true;
        if (!row(search)) {
            return;
        }
    }
}

// Whether every row of the LIKE of the query is a row of the search's rule: no wildcard, no NUL
// (where LIKE stops reading), and no word that begins with a combining mark, which the text's key
// composes with the letter before it.
bool likeRowsFollowRule(const QString& query) {
    if (query.contains(u'%') || query.contains(u'_') || query.contains(QChar(u'\0'))) {
        return false;
    }
    bool wordStart = true;
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query[i];
        if (isTrimSpace(c.unicode())) {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            const char32_t point = c.isHighSurrogate() && i + 1 < query.size() ? QChar::surrogateToUcs4(c, query[i + 1]) : c.unicode();
            if (QChar::isMark(point)) {
                return false;
            }
        }
        wordStart = false;
    }
    return true;
}

// The statement's test narrowed by the terms index (and, for the LIKE's rows that the rule may
// not find, by the trigram index); empty when it can't narrow.
QByteArray termsMatchSql(sqlite3* db, const QString& query, QString& terms, std::optional<QString>& trigrams) {
    if (!hasTermsIndex(db) || !hasSearchIndex(db)) {
        return {};
    }
    terms = termsMatch(SearchQuery(query));
    if (terms.isEmpty()) {
        return {};
    }
    QByteArray sql = notesSql::termsCandidates;
    if (!likeRowsFollowRule(query)) {
        trigrams = indexQuery(query);
        if (!trigrams) {
            return {};
        }
        sql += notesSql::trigramCandidates;
    }
    return sql + ") AND " + notesSql::matchesByForm;
}

} // namespace

QByteArray visibleRows(sqlite3* db) {
    Statement stagings(db, notesSql::stagings);
    QByteArray hidden;
    while (stagings.step()) {
        const QByteArray source = stagings.text(0).toUtf8().replace('\'', "''");
        hidden += (hidden.isEmpty() ? "(\"source_file\" = '" : " OR (\"source_file\" = '") + source + "' AND \"id\" "
            + (stagings.integer(2) != 0 ? "> " : "<= ") + QByteArray::number(stagings.integer(1)) + ')';
    }
    return hidden.isEmpty() ? QByteArray("1") : "NOT (" + hidden + ')';
}

QByteArray matchSql(sqlite3* db, const MatchQuery& q, const QByteArray& test) {
    QByteArray where = visibleRows(db);
    for (const QByteArray& condition : {test, q.where}) {
        if (!condition.isEmpty()) {
            where += " AND " + condition;
        }
    }
    return q.select + " WHERE " + where + q.tail;
}

Match Match::of(sqlite3* db, const QString& query) {
    Match match{toNfc(trimmed(query)), QString(), "1"};
    if (!match.query.isEmpty()) {
        match.pattern = u'%' + match.query + u'%';
        match.test = hasSearchIndex(db) ? notesSql::matchesByForm : notesSql::matches;
    }
    return match;
}

void Match::bind(Statement& statement) const {
    if (everyRow()) {
        return;
    }
    for (const auto& [name, value] : {std::pair{QByteArray(":pattern"), &pattern}, std::pair{QByteArray(":query"), &query}}) {
        if (statement.hasParameter(name)) {
            statement.bind(name, *value);
        }
    }
}

void forEachMatch(sqlite3* db, const Match& match, const MatchQuery& q, const std::function<bool(Statement&)>& row) {
    bool delivered = false;
    if (match.everyRow() || match.test == notesSql::matches) {
        // Nothing to narrow by: every row, or a file without the index.
        runMatches(db, matchSql(db, q, match.everyRow() ? QByteArray() : match.test), match, std::nullopt, q, row, delivered);
        return;
    }
    if (const std::optional<QString> candidates = candidatesQuery(match.query)) {
        try {
            runMatches(db, matchSql(db, q, notesSql::indexedMatches), match, candidates, q, row, delivered);
            return;
        } catch (const DatabaseBusyError&) {
            throw;
        } catch (const CancelledError&) {
            throw;
        } catch (const DatabaseError&) {
            // A term that the index cannot take (it fails before the first row): the terms index
            // or the scan below finds the rows, or the scan fails with its own error.
            if (delivered) {
                throw;
            }
        }
    }
    QString terms;
    std::optional<QString> trigrams;
    if (const QByteArray narrowed = termsMatchSql(db, match.query, terms, trigrams); !narrowed.isEmpty()) {
        try {
            runMatches(db, matchSql(db, q, narrowed), match, trigrams, q, row, delivered, terms);
            return;
        } catch (const DatabaseBusyError&) {
            throw;
        } catch (const CancelledError&) {
            throw;
        } catch (const DatabaseError&) {
            // As above: the scan finds the rows.
            if (delivered) {
                throw;
            }
        }
    }
    runMatches(db, matchSql(db, q, match.test), match, std::nullopt, q, row, delivered);
}

QList<Note> findNotes(sqlite3* db, const QByteArray& select, const QString& query) {
    QList<Note> notes;
    forEachMatch(db, Match::of(db, query), MatchQuery{select + " FROM \"notes\"", {}, notesSql::newestFirst, {}},
                 [&notes](Statement& s) {
                     notes.append(s.note());
                     return true;
                 });
    return notes;
}

} // namespace quorvia::detail
