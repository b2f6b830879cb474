#include "documents/document_store.h"

#include "db/statement.h"
#include "errors.h"
#include "platform/path_rules.h"
#include "platform/platform.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

namespace quorvia {

using detail::execute;
using detail::Statement;

namespace {

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS documents(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  stamp TEXT NOT NULL,
  pages INTEGER,
  truncated INTEGER NOT NULL DEFAULT 0,
  failure TEXT
);
CREATE VIRTUAL TABLE IF NOT EXISTS document_text USING fts5(body, tokenize = 'trigram');
)sql";

// A trigram needs three characters; a shorter query is looked for by scanning.
bool usesTrigrams(const QString& query) { return query.size() >= 3; }

QString phrase(const QString& query) { return u'"' + QString(query).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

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
        execute(db_, "PRAGMA journal_mode = WAL");
        execute(db_, schema);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

DocumentStore::~DocumentStore() { sqlite3_close(db_); }

QHash<QString, QString> DocumentStore::stamps() {
    QHash<QString, QString> out;
    Statement rows(db_, "SELECT key, stamp FROM documents");
    while (rows.step()) {
        out.insert(rows.text(0), rows.text(1));
    }
    return out;
}

void DocumentStore::begin() { execute(db_, "BEGIN IMMEDIATE"); }

void DocumentStore::commit() { execute(db_, "COMMIT"); }

void DocumentStore::remove(const QString& key) {
    Statement text(db_, "DELETE FROM document_text WHERE rowid = (SELECT id FROM documents WHERE key = ?1)");
    text.bind(1, key);
    text.step();
    Statement row(db_, "DELETE FROM documents WHERE key = ?1");
    row.bind(1, key);
    row.step();
}

void DocumentStore::put(const QString& key, const QString& kind, const QString& stamp, const Extraction& extraction) {
    remove(key);
    Statement row(db_, "INSERT INTO documents(key, kind, stamp, pages, truncated, failure) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    row.bind(1, key);
    row.bind(2, kind);
    row.bind(3, stamp);
    row.bind(4, extraction.pages ? std::optional<qint64>(*extraction.pages) : std::nullopt);
    row.bind(5, qint64{extraction.truncated});
    if (!extraction.failure.isEmpty()) {
        row.bind(6, extraction.failure);
    }
    row.step();
    if (extraction.failure.isEmpty()) {
        Statement text(db_, "INSERT INTO document_text(rowid, body) VALUES(last_insert_rowid(), ?1)");
        text.bind(1, extraction.text);
        text.step();
    }
}

std::optional<StoredDocument> DocumentStore::document(const QString& key) {
    Statement row(db_, "SELECT d.stamp, d.pages, d.truncated, d.failure, t.body FROM documents d "
                       "LEFT JOIN document_text t ON t.rowid = d.id WHERE d.key = ?1");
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
    return out;
}

QList<ContentMatch> DocumentStore::search(const QString& folderKey, const QStringList& kinds, const QString& query,
                                          int offset, int limit, const std::atomic<bool>* cancel) {
    if (query.isEmpty()) {
        return {};
    }
    if (cancel) {
        sqlite3_progress_handler(
            db_, 1000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(cancel));
    }
    struct Unset {
        sqlite3* db;
        ~Unset() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } unset{db_};
    const QByteArray match = usesTrigrams(query) ? QByteArray("document_text MATCH ?1")
                                                 : QByteArray("instr(lower(t.body), lower(?1)) > 0");
    Statement rows(db_, "SELECT d.id, d.key FROM document_text t JOIN documents d ON d.id = t.rowid WHERE " + match +
                            " AND (?2 = '' OR substr(d.key, 1, length(?2) + length(?3)) = ?2 || ?3)"
                            " AND d.kind IN (SELECT value FROM json_each(?4)) ORDER BY d.key LIMIT ?5 OFFSET ?6");
    rows.bind(1, usesTrigrams(query) ? phrase(query) : query);
    rows.bind(2, folderKey);
    rows.bind(3, documentKeySeparator());
    nlohmann::json kindList = nlohmann::json::array();
    for (const QString& kind : kinds) {
        kindList.push_back(kind.toStdString());
    }
    rows.bind(4, QString::fromStdString(kindList.dump()));
    rows.bind(5, qint64{limit});
    rows.bind(6, qint64{offset});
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

// One line of text around the first match; its words, not its layout.
QString DocumentStore::snippet(qint64 id, const QString& query) {
    // A few words before the match: the list's one line shows the term near its start.
    Statement part(db_, "SELECT CASE WHEN instr(lower(body), lower(?2)) > 13 THEN '…' ELSE '' END || "
                        "substr(body, max(1, instr(lower(body), lower(?2)) - 12), 12 + length(?2) + 100) "
                        "FROM document_text WHERE rowid = ?1");
    part.bind(1, id);
    part.bind(2, query);
    if (!part.step()) {
        return {};
    }
    return part.text(0).simplified();
}

} // namespace quorvia
