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
    trigrams.removeDuplicates();
    return trigrams.join(QStringLiteral(" AND "));
}

namespace {

QList<Note> runSearch(sqlite3* db, const QByteArray& sql, const QString& pattern, const std::optional<QString>& candidates) {
    Statement search(db, sql + notesSql::newestFirst);
    search.bind(1, pattern);
    search.bind(2, pattern);
    search.bind(3, pattern);
    if (candidates) {
        search.bind(4, *candidates);
    }
    return search.notes();
}

} // namespace

QList<Note> findNotes(sqlite3* db, const char* select, const QString& query) {
    // Stored text is compared in composed form (see notesSql::whereMatches): so is the query.
    const QString trimmedQuery = toNfc(trimmed(query));
    if (trimmedQuery.isEmpty()) {
        Statement all(db, QByteArray(select) + notesSql::newestFirst);
        return all.notes();
    }
    const QString pattern = u'%' + trimmedQuery + u'%';
    if (!hasSearchIndex(db)) {
        return runSearch(db, QByteArray(select) + notesSql::whereMatches, pattern, std::nullopt);
    }
    if (const std::optional<QString> candidates = indexQuery(trimmedQuery)) {
        try {
            return runSearch(db, QByteArray(select) + notesSql::whereIndexedMatches, pattern, candidates);
        } catch (const DatabaseBusyError&) {
            throw;
        } catch (const DatabaseError&) {
            // A term that the index cannot take: the scan below finds the rows, or fails with its own error.
        }
    }
    return runSearch(db, QByteArray(select) + notesSql::whereMatchesByForm, pattern, std::nullopt);
}

} // namespace quorvia::detail
