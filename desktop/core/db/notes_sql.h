#pragma once

// The SQL text of the notes table. Names are double-quoted throughout; the connection refuses a
// double-quoted name that matches no column instead of reading it as a string.
namespace quorvia::detail::notesSql {

inline constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS \"notes\" ("
    "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"title\" TEXT NOT NULL, "
    "\"content\" TEXT NOT NULL, "
    "\"content_html\" TEXT NOT NULL, "
    "\"created\" INTEGER NULL, "
    "\"updated\" INTEGER NULL, "
    "\"tags\" TEXT NOT NULL DEFAULT '', "
    "\"source_file\" TEXT NOT NULL)";

// A whole row but its id, in table order.
inline constexpr const char* insertWhole =
    "INSERT INTO \"notes\" (\"title\", \"content\", \"content_html\", \"created\", \"updated\", \"tags\", "
    "\"source_file\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Every column, in the order that Statement::note reads.
inline constexpr const char* selectAll =
    "SELECT \"id\", \"title\", \"content\", \"content_html\", \"created\", \"updated\", \"tags\", \"source_file\" "
    "FROM \"notes\"";

// What the notes list shows: no HTML, the plain text cut to the part its rows show (a list of
// 100,000 notes need not carry 200 MB of text). Columns in the order that Statement::note reads.
inline constexpr const char* selectList =
    "SELECT \"id\", \"title\", substr(\"content\", 1, 400), '', \"created\", \"updated\", \"tags\", \"source_file\" "
    "FROM \"notes\"";

inline constexpr const char* newestFirst = " ORDER BY \"updated\" DESC";
// One pattern bound three times.
inline constexpr const char* whereMatches = " WHERE \"title\" LIKE ?1 OR \"content\" LIKE ?2 OR \"tags\" LIKE ?3";
// The same test on the covered rows that hold every trigram bound as ?4 and on the rows not
// covered yet: the index narrows, the LIKE decides, so the rows are exactly those of whereMatches.
inline constexpr const char* whereIndexedMatches =
    " WHERE \"id\" IN (SELECT \"rowid\" FROM \"notes_search\" WHERE \"notes_search\" MATCH ?4"
    " UNION ALL SELECT \"id\" FROM \"notes\" WHERE \"id\" > (SELECT \"indexed_up_to\" FROM \"notes_search_state\"))"
    " AND (\"title\" LIKE ?1 OR \"content\" LIKE ?2 OR \"tags\" LIKE ?3)";
inline constexpr const char* whereId = " WHERE \"id\" = ?1";
inline constexpr const char* whereSource = " WHERE \"source_file\" = ?1";

inline constexpr const char* deleteAll = "DELETE FROM \"notes\"";
inline constexpr const char* deleteOfSource = "DELETE FROM \"notes\" WHERE \"source_file\" = ?1";
inline constexpr const char* deleteById = "DELETE FROM \"notes\" WHERE \"id\" = ?1";
inline constexpr const char* distinctSources = "SELECT DISTINCT \"source_file\" FROM \"notes\"";

// The search index: which rows hold which trigrams of the searched columns (no positions: a
// tenth of the size, and the LIKE checks the order anyway; no column sizes, as nothing ranks),
// read from the notes table itself (no copy of the text). It covers the rows up to
// `indexed_up_to` (ids only grow: the table is AUTOINCREMENT); the worker indexes newer rows in
// small steps when it is idle, so that an import never waits for it, and a search scans the
// newer rows itself. Triggers keep the covered rows in step; other columns leave it alone.
inline constexpr const char* searchIndexName = "notes_search";
inline constexpr const char* createSearchIndex =
    "DROP TRIGGER IF EXISTS \"notes_search_insert\"; DROP TRIGGER IF EXISTS \"notes_search_delete\"; "
    "DROP TRIGGER IF EXISTS \"notes_search_update\"; DROP TABLE IF EXISTS \"notes_search\"; "
    "CREATE VIRTUAL TABLE \"notes_search\" USING fts5(title, content, tags, content='notes', content_rowid='id', "
    "tokenize='trigram', detail=none, columnsize=0); "
    "CREATE TABLE \"notes_search_state\" (\"indexed_up_to\" INTEGER NOT NULL); "
    "INSERT INTO \"notes_search_state\" VALUES (0)";
#define QUORVIA_INDEXED_UP_TO "(SELECT \"indexed_up_to\" FROM \"notes_search_state\")"
inline constexpr const char* createSearchTriggers =
    "CREATE TRIGGER \"notes_search_insert\" AFTER INSERT ON \"notes\" "
    "WHEN new.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_search\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES (new.\"id\", new.\"title\", new.\"content\", new.\"tags\"); END; "
    "CREATE TRIGGER \"notes_search_delete\" AFTER DELETE ON \"notes\" "
    "WHEN old.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_search\" (\"notes_search\", \"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES ('delete', old.\"id\", old.\"title\", old.\"content\", old.\"tags\"); END; "
    // The old values leave before the new ones come in: one trigger, in that order.
    "CREATE TRIGGER \"notes_search_update\" AFTER UPDATE OF \"id\", \"title\", \"content\", \"tags\" ON \"notes\" "
    "WHEN old.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_search\" (\"notes_search\", \"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES ('delete', old.\"id\", old.\"title\", old.\"content\", old.\"tags\"); "
    "INSERT INTO \"notes_search\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT new.\"id\", new.\"title\", new.\"content\", new.\"tags\" WHERE new.\"id\" <= " QUORVIA_INDEXED_UP_TO "; END; "
    // A row whose id moves down among the covered ones.
    "CREATE TRIGGER \"notes_search_update_in\" AFTER UPDATE OF \"id\" ON \"notes\" "
    "WHEN old.\"id\" > " QUORVIA_INDEXED_UP_TO " AND new.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_search\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES (new.\"id\", new.\"title\", new.\"content\", new.\"tags\"); END";
inline constexpr const char* indexedUpTo = "SELECT \"indexed_up_to\" FROM \"notes_search_state\"";
// The last id of the next step of rows to index after ?1; ?1 itself when there are none.
inline constexpr const char* nextIndexStep =
    "SELECT coalesce(max(\"id\"), ?1) FROM (SELECT \"id\" FROM \"notes\" WHERE \"id\" > ?1 ORDER BY \"id\" LIMIT 256)";
inline constexpr const char* indexStep =
    "INSERT INTO \"notes_search\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT \"id\", \"title\", \"content\", \"tags\" FROM \"notes\" WHERE \"id\" > ?1 AND \"id\" <= ?2";
inline constexpr const char* setIndexedUpTo = "UPDATE \"notes_search_state\" SET \"indexed_up_to\" = ?1";
#undef QUORVIA_INDEXED_UP_TO
// The searched texts are stored composed (NFC). A file written before that holds them as they
// came; it is rewritten once through the function nfc(), which the rewrite registers, and then
// marked. Only the rows that change are written.
inline constexpr const char* composeStoredText =
    "UPDATE \"notes\" SET \"title\" = nfc(\"title\"), \"content\" = nfc(\"content\"), \"tags\" = nfc(\"tags\") "
    "WHERE \"title\" <> nfc(\"title\") OR \"content\" <> nfc(\"content\") OR \"tags\" <> nfc(\"tags\")";
// The mark is the table itself, left empty.
inline constexpr const char* createComposedMark = "CREATE TABLE \"notes_text_nfc\" (\"unused\" INTEGER)";
inline constexpr const char* tableExists =
    "SELECT count(*) FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = ?1";

} // namespace quorvia::detail::notesSql
