#include "db/notes_search.h"

#include "db/notes_sql.h"
#include "db/schema.h"
#include "db/statement.h"
#include "text.h"

#include <QRegularExpression>

namespace quorvia::detail {

std::optional<QString> indexPhrase(const QString& pattern) {
    QString longest;
    qsizetype longestLength = 0;
    for (const QString& run : pattern.split(QRegularExpression(QStringLiteral("[%_]")), Qt::SkipEmptyParts)) {
        // Trigrams count code points, not UTF-16 units.
        const qsizetype length = run.toUcs4().size();
        if (length > longestLength) {
            longest = run;
            longestLength = length;
        }
    }
    if (longestLength < 3) {
        return std::nullopt;
    }
    return u'"' + longest.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QList<Note> findNotes(sqlite3* db, const char* select, const QString& query) {
    const QString trimmedQuery = trimmed(query);
    if (trimmedQuery.isEmpty()) {
        Statement all(db, QByteArray(select) + notesSql::newestFirst);
        return all.notes();
    }
    const std::optional<QString> phrase = indexPhrase(trimmedQuery);
    const bool indexed = phrase && hasSearchIndex(db);
    Statement search(db, QByteArray(select) + (indexed ? notesSql::whereIndexedMatches : notesSql::whereMatches)
                             + notesSql::newestFirst);
    const QString pattern = u'%' + trimmedQuery + u'%';
    search.bind(1, pattern);
    search.bind(2, pattern);
    search.bind(3, pattern);
    if (indexed) {
        search.bind(4, *phrase);
    }
    return search.notes();
}

} // namespace quorvia::detail
