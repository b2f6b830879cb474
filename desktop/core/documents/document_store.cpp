#include "documents/document_store.h"

#include "db/statement.h"
#include "errors.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "search/search_query.h"
#include "search/search_sql.h"
#include "search/terms_index.h"
#include "text.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace quorvia {

using detail::execute;
using detail::Statement;

namespace {

// The layout's version, kept in the file (user_version). An earlier version takes the steps
// below; a file of another version, or one that can't be read, is emptied and read again from the
// documents: the index is only a copy.
constexpr int schemaVersion = 3;

// The text is kept in a table of its own; its index holds every letter of the search's key
// (search_query.h: composed, case-folded, spaces between Hangul left out) at its position, as the
// letter itself, the pair it begins and, for Hangul, its initial: every word of a query, however
// short, is a phrase of such terms, and the index answers it exactly.
constexpr const char* schema = R"sql(
CREATE TABLE documents(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  stamp TEXT NOT NULL,
  modified INTEGER NOT NULL DEFAULT 0,
  pages INTEGER,
  truncated INTEGER NOT NULL DEFAULT 0,
  failure TEXT,
  partial INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE document_text(id INTEGER PRIMARY KEY, name TEXT NOT NULL, body TEXT NOT NULL);
CREATE VIRTUAL TABLE document_terms USING fts5(name, body, content = 'document_text', content_rowid = 'id',
  tokenize = 'quorvia_key');
)sql";

// Each step takes the layout of version `from` to the next, keeping what can be kept.
struct Step {
    int from;
    const char* sql;
};
constexpr Step steps[] = {
    // Whether only a part was read (a cut HWP's preview text): earlier rows did not say, so the
    // kinds that can be read in part are read again at the next walk.
    {2, "ALTER TABLE documents ADD COLUMN partial INTEGER NOT NULL DEFAULT 0;"
        "UPDATE documents SET stamp = '' WHERE failure IS NULL AND kind IN ('hwp', 'pdf');"},
};

const Step* stepFrom(int version) {
    const Step* step = std::find_if(std::begin(steps), std::end(steps), [version](const Step& s) { return s.from == version; });
    return step == std::end(steps) ? nullptr : step;
}

// quorvia_hits(document_terms): how often the query's phrases occur in the row.
void hits(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK) {
        count = 0;
    }
    sqlite3_result_int(context, count);
}

void addFunctions(sqlite3* db) {
    fts5_api* api = fts5Of(db);
    if (!api) {
        throw DatabaseError(QStringLiteral("문서 색인에 전문 검색이 없습니다."));
    }
    if (!registerTermsTokenizer(db) || api->xCreateFunction(api, "quorvia_hits", nullptr, hits, nullptr) != SQLITE_OK) {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    registerSearchFunctions(db);
}

qint64 modifiedOf(const QString& stamp) { return stamp.section(u':', 1, 1).toLongLong(); }

// Stops the statement when the flag is set, while it lives.
struct Interrupt {
    Interrupt(sqlite3* connection, const std::atomic<bool>* cancel) : db(connection) {
        if (cancel) {
            sqlite3_progress_handler(
                connection, 1000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                const_cast<std::atomic<bool>*>(cancel));
        }
    }
    ~Interrupt() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    sqlite3* db;
};

// The conditions of the folder (?2, with the separator ?3) and the kinds (?4, a JSON list).
constexpr const char* scope = " AND (?2 = '' OR substr(d.key, 1, length(?2) + length(?3)) = ?2 || ?3)"
                              " AND d.kind IN (SELECT value FROM json_each(?4))";

void bindScope(Statement& statement, const QString& folderKey, const QStringList& kinds) {
    statement.bind(2, folderKey);
    statement.bind(3, documentKeySeparator());
    nlohmann::json kindList = nlohmann::json::array();
    for (const QString& kind : kinds) {
        kindList.push_back(kind.toStdString());
    }
    statement.bind(4, QString::fromStdString(kindList.dump()));
}

} // namespace

QString documentKeySeparator() { return QString(rules().separator()); }

DocumentStore::DocumentStore(const QString& file) {
    const QByteArray name = platform::sqliteFileName(file);
    if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(QStringLiteral("문서 색인을 열 수 없습니다: %1 (%2)").arg(file, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 10000);
    try {
        addFunctions(db_);
        prepare();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

DocumentStore::~DocumentStore() { sqlite3_close(db_); }

int DocumentStore::version() {
    try {
        Statement version(db_, "PRAGMA user_version");
        version.step();
        const qint64 stored = version.integer(0);
        Statement tables(db_, "SELECT count(*) FROM sqlite_master");
        tables.step();
        if (tables.integer(0) == 0) {
            return 0;
        }
        return stored == 0 ? -1 : static_cast<int>(stored); // tables of the first layout, which had no number
    } catch (const DatabaseError&) {
        return -1; // not a database, or a damaged one
    }
}

void DocumentStore::prepare() {
    int found = version();
    if (found == schemaVersion) {
        execute(db_, "PRAGMA journal_mode = WAL");
        return;
    }
    if (found > 0 && found < schemaVersion && stepFrom(found)) {
        execute(db_, "PRAGMA journal_mode = WAL");
        takeSteps();
        return;
    }
    rebuilt_ = found < 0;
    if (found != 0) {
        // Emptied in place (the file is the metadata folder's, opened without following links).
        sqlite3_db_config(db_, SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr);
        const int rc = sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
        if (rc != SQLITE_OK) {
            throw DatabaseError(QStringLiteral("문서 색인을 비울 수 없습니다: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
        }
    }
    execute(db_, "PRAGMA journal_mode = WAL");
    execute(db_, "BEGIN IMMEDIATE");
    try {
        // Another connection may have made it meanwhile.
        if (version() != schemaVersion) {
            execute(db_, schema);
            execute(db_, "PRAGMA user_version = " + QByteArray::number(schemaVersion));
        }
        execute(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void DocumentStore::takeSteps() {
    execute(db_, "BEGIN IMMEDIATE");
    try {
        // Another connection may have taken them meanwhile.
        for (int at = version(); at < schemaVersion; at = version()) {
            const Step* step = stepFrom(at);
            if (!step) {
                throw DatabaseError(QStringLiteral("문서 색인의 버전 %1을 올릴 수 없습니다").arg(at));
            }
            execute(db_, step->sql);
            execute(db_, "PRAGMA user_version = " + QByteArray::number(at + 1));
        }
        execute(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QList<UnreadDocument> DocumentStore::unread(int offset, int limit) {
    Statement rows(db_, "SELECT key, failure FROM documents WHERE failure IS NOT NULL ORDER BY key LIMIT ?1 OFFSET ?2");
    rows.bind(1, qint64{limit});
    rows.bind(2, qint64{offset});
    QList<UnreadDocument> out;
    while (rows.step()) {
        out.append({rows.text(0), rows.text(1)});
    }
    return out;
}

qint64 DocumentStore::unreadCount() {
    Statement count(db_, "SELECT count(*) FROM documents WHERE failure IS NOT NULL");
    count.step();
    return count.integer(0);
}

QHash<QString, QString> DocumentStore::stamps() {
    QHash<QString, QString> out;
    eachStamp([&out](const QString& key, const QString& stamp) { out.insert(key, stamp); });
    return out;
}

void DocumentStore::eachStamp(const std::function<void(const QString& key, const QString& stamp)>& take) {
    Statement rows(db_, "SELECT key, stamp FROM documents");
    while (rows.step()) {
        take(rows.text(0), rows.text(1));
    }
}

void DocumentStore::begin() { execute(db_, "BEGIN IMMEDIATE"); }

void DocumentStore::commit() { execute(db_, "COMMIT"); }

void DocumentStore::remove(const QString& key) {
    // The index forgets the terms of the text it was given.
    Statement terms(db_, "INSERT INTO document_terms(document_terms, rowid, name, body) SELECT 'delete', t.id, t.name, "
                         "t.body FROM document_text t JOIN documents d ON d.id = t.id WHERE d.key = ?1");
    terms.bind(1, key);
    terms.step();
    Statement text(db_, "DELETE FROM document_text WHERE id = (SELECT id FROM documents WHERE key = ?1)");
    text.bind(1, key);
    text.step();
    Statement row(db_, "DELETE FROM documents WHERE key = ?1");
    row.bind(1, key);
    row.step();
}

void DocumentStore::put(const QString& key, const QString& kind, const QString& stamp, const Extraction& extraction) {
    remove(key);
    Statement row(db_, "INSERT INTO documents(key, kind, stamp, modified, pages, truncated, failure, partial) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    row.bind(1, key);
    row.bind(2, kind);
    row.bind(3, stamp);
    row.bind(4, modifiedOf(stamp));
    row.bind(5, extraction.pages ? std::optional<qint64>(*extraction.pages) : std::nullopt);
    row.bind(6, qint64{extraction.truncated});
    if (!extraction.failure.isEmpty()) {
        row.bind(7, extraction.failure);
    }
    row.bind(8, qint64{extraction.partial});
    row.step();
    if (extraction.failure.isEmpty()) {
        const qint64 id = sqlite3_last_insert_rowid(db_);
        for (const char* sql : {"INSERT INTO document_text(id, name, body) VALUES(?1, ?2, ?3)",
                                "INSERT INTO document_terms(rowid, name, body) VALUES(?1, ?2, ?3)"}) {
            Statement text(db_, sql);
            text.bind(1, id);
            text.bind(2, key);
            text.bind(3, extraction.text);
            text.step();
        }
    }
}

std::optional<StoredDocument> DocumentStore::document(const QString& key) {
    Statement row(db_, "SELECT d.stamp, d.pages, d.truncated, d.failure, t.body, d.partial FROM documents d "
                       "LEFT JOIN document_text t ON t.id = d.id WHERE d.key = ?1");
    row.bind(1, key);
    if (!row.step()) {
        return std::nullopt;
    }
    StoredDocument out;
    out.stamp = row.text(0);
    if (!row.isNull(1)) {
        out.extraction.pages = static_cast<int>(row.integer(1));
    }
    out.extraction.truncated = row.integer(2) != 0;
    out.extraction.failure = row.isNull(3) ? QString() : row.text(3);
    out.extraction.text = row.isNull(4) ? QString() : row.text(4);
    out.extraction.partial = row.integer(5) != 0;
    return out;
}

QList<ContentMatch> DocumentStore::search(const QString& folderKey, const QStringList& kinds, const QString& query,
                                          int offset, int limit, const std::atomic<bool>* cancel) {
    const SearchQuery parsed(query);
    const QString terms = termsMatch(parsed);
    if (terms.isEmpty()) {
        return {};
    }
    const Interrupt interrupt(db_, cancel);
    // Documents whose name matches first, then those that hold the words most often, then the newest.
    Statement rows(db_, QByteArray("SELECT d.id, d.key FROM document_terms JOIN documents d ON d.id = document_terms.rowid "
                                   "WHERE document_terms MATCH ?1") +
                            scope +
                            " ORDER BY quorvia_search(?5, d.key) DESC, quorvia_hits(document_terms) DESC, "
                            "d.modified DESC, d.key LIMIT ?6 OFFSET ?7");
    rows.bind(1, QStringLiteral("{body} : (") + terms + u')');
    bindScope(rows, folderKey, kinds);
    rows.bind(5, query);
    rows.bind(6, qint64{limit});
    rows.bind(7, qint64{offset});
    std::vector<std::pair<qint64, QString>> found;
    while (rows.step()) {
        found.emplace_back(rows.integer(0), rows.text(1));
    }
    QList<ContentMatch> out;
    for (const auto& [id, key] : found) {
        out.append({key, snippet(id, query)});
    }
    return out;
}

qint64 DocumentStore::count(const QString& folderKey, const QStringList& kinds, const QString& query, bool byKey,
                            const std::atomic<bool>* cancel) {
    const QString terms = termsMatch(SearchQuery(query));
    if (terms.isEmpty()) {
        return 0;
    }
    const Interrupt interrupt(db_, cancel);
    Statement rows(db_, QByteArray("SELECT count(*) FROM document_terms JOIN documents d ON d.id = document_terms.rowid "
                                   "WHERE document_terms MATCH ?1") +
                            scope);
    QString match = QStringLiteral("{body} : (") + terms + u')';
    if (!byKey) {
        match = u'(' + match + QStringLiteral(") NOT ({name} : (") + terms + QStringLiteral("))");
    }
    rows.bind(1, match);
    bindScope(rows, folderKey, kinds);
    rows.step();
    return rows.integer(0);
}

// A line of the text around its first match, the match whole in it: a few words before (the
// list's line shows the term near its start) and some after; its words, not its layout.
QString DocumentStore::snippet(qint64 id, const QString& query) {
    Statement part(db_, "SELECT body FROM document_text WHERE id = ?1");
    part.bind(1, id);
    if (!part.step()) {
        return {};
    }
    const QString body = part.text(0);
    TextRange first{-1, 0};
    // Each word on its own: the words of a query may stand far apart.
    for (const QString& word : query.split(u' ', Qt::SkipEmptyParts)) {
        const SearchQuery one(word);
        if (one.isEmpty()) {
            continue;
        }
        // A plain word is found by a quick look first, its match then marked in the part around it.
        qsizetype near = -1;
        const QString& literal = one.words().constFirst().literal;
        near = body.indexOf(literal.isEmpty() ? word : literal, 0, Qt::CaseInsensitive);
        QList<TextRange> ranges;
        qsizetype base = 0;
        if (near >= 0) {
            base = std::max<qsizetype>(0, near - 64);
            ranges = matchedRanges(one, QStringView(body).sliced(base, std::min<qsizetype>(body.size() - base, 4096)));
        }
        if (ranges.isEmpty()) {
            base = 0;
            ranges = matchedRanges(one, body);
        }
        if (!ranges.isEmpty() && (first.start < 0 || base + ranges.constFirst().start < first.start)) {
            first = {base + ranges.constFirst().start, ranges.constFirst().length};
        }
    }
    if (first.start < 0) {
        return body.left(112).simplified();
    }
    qsizetype start = std::max<qsizetype>(0, first.start - 12);
    if (start > 0 && body[start].isLowSurrogate()) {
        --start;
    }
    qsizetype end = std::min<qsizetype>(body.size(), first.start + first.length + 100);
    if (end < body.size() && body[end].isLowSurrogate()) {
        ++end;
    }
    return ((start > 0 ? QStringLiteral("…") : QString()) + body.sliced(start, end - start)).simplified();
}

} // namespace quorvia
