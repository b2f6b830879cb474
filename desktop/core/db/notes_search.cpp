#include "db/notes_search.h"

#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"
#include "text.h"

#include <QRegularExpression>

namespace quorvia::detail {

std::optional<QString> indexQuery(const QString& pattern) {
    QList<uint> longest;
    for (const QString& run : pattern.split(QRegularExpression(QStringLiteral("[%_]")), Qt::SkipEmptyParts)) {
        // Trigrams count code points, not UTF-16 units.
        QList<uint> points = run.toUcs4();
        if (points.size() > longest.size()) {
            longest = std::move(points);
        }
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

QList<Note> findNotes(sqlite3* db, const char* select, const QString& query) {
    // Stored text is composed (see NoteColumns): so is the query.
    const QString trimmedQuery = toNfc(trimmed(query));
    if (trimmedQuery.isEmpty()) {
        Statement all(db, QByteArray(select) + notesSql::newestFirst);
        return all.notes();
    }
    const std::optional<QString> candidates = indexQuery(trimmedQuery);
    const bool indexed = candidates && hasSearchIndex(db);
    Statement search(db, QByteArray(select) + (indexed ? notesSql::whereIndexedMatches : notesSql::whereMatches)
                             + notesSql::newestFirst);
    const QString pattern = u'%' + trimmedQuery + u'%';
    search.bind(1, pattern);
    search.bind(2, pattern);
    search.bind(3, pattern);
    if (indexed) {
        search.bind(4, *candidates);
    }
    return search.notes();
}

} // namespace quorvia::detail
