#pragma once

// The SQL text of the notes table. Names are double-quoted throughout; the connection refuses a
// double-quoted name that matches no column instead of reading it as a string.
namespace quorvia::detail::notesSql {

// An import's rows come in under their source while the source's earlier rows stay what every
// request sees: an entry of `notes_staging` hides the rows of its source above its boundary (the
// last id given before the import began; ids only grow) while it stages, and the rows up to it once
// the staged ones took their place, until they are removed. A staged row is written once: the
// swap changes only the entry. Rows of a crashed import are removed at the next opening.
inline constexpr const char* createStaging =
    "CREATE TABLE IF NOT EXISTS \"notes_staging\" (\"source\" TEXT NOT NULL PRIMARY KEY, \"boundary\" INTEGER NOT NULL, "
    "\"staging\" INTEGER NOT NULL)";
#define QUORVIA_HIDDEN \
    "EXISTS (SELECT 1 FROM \"notes_staging\" AS \"h\" WHERE \"h\".\"source\" = \"notes\".\"source_file\" " \
    "AND (\"notes\".\"id\" > \"h\".\"boundary\") = \"h\".\"staging\")"
inline constexpr const char* deleteHidden = "DELETE FROM \"notes\" WHERE " QUORVIA_HIDDEN;
// The caller appends the condition of the rows it leaves out.
inline constexpr const char* distinctSources = "SELECT DISTINCT \"source_file\" FROM \"notes\" WHERE ";
#undef QUORVIA_HIDDEN
inline constexpr const char* stagingLeft = "SELECT count(*) FROM \"notes_staging\"";
inline constexpr const char* stagings = "SELECT \"source\", \"boundary\", \"staging\" FROM \"notes_staging\"";
inline constexpr const char* deleteStaging = "DELETE FROM \"notes_staging\"";
inline constexpr const char* beginStaging =
    "INSERT INTO \"notes_staging\" (\"source\", \"boundary\", \"staging\") "
    "SELECT :source, coalesce((SELECT \"seq\" FROM \"sqlite_sequence\" WHERE \"name\" = 'notes'), 0), 1";
inline constexpr const char* stagedCount =
    "SELECT count(*) FROM \"notes\" WHERE \"source_file\" = :source AND \"id\" > "
    "(SELECT \"boundary\" FROM \"notes_staging\" WHERE \"source\" = :source AND \"staging\")";
inline constexpr const char* swapStaging = "UPDATE \"notes_staging\" SET \"staging\" = 0 WHERE \"source\" = :source AND \"staging\"";
inline constexpr const char* deleteSomeHidden =
    "DELETE FROM \"notes\" WHERE \"id\" IN (SELECT \"n\".\"id\" FROM \"notes\" AS \"n\" JOIN \"notes_staging\" AS \"h\" "
    "ON \"h\".\"source\" = \"n\".\"source_file\" AND (\"n\".\"id\" > \"h\".\"boundary\") = \"h\".\"staging\" "
    "WHERE \"h\".\"source\" = :source LIMIT :limit)";
inline constexpr const char* endStaging = "DELETE FROM \"notes_staging\" WHERE \"source\" = :source";

inline constexpr const char* newestFirst = " ORDER BY \"updated\" DESC";
// Title, plain text and tags are stored as they came; the pattern (:pattern) is composed (NFC) and
// so is the text it is held against. nfc_like(pattern, text) is LIKE on the composed text; rows
// the index has found composed need no composing and take the plain LIKE.
#define QUORVIA_COMPOSED_MATCH \
    "(nfc_like(:pattern, \"title\") OR nfc_like(:pattern, \"content\") OR nfc_like(:pattern, \"tags\"))"
#define QUORVIA_INDEXED_UP_TO "(SELECT \"indexed_up_to\" FROM \"notes_index_state\")"
// Beside the LIKE, the search's rule (search/search_query.h: words in any order, spaces between
// Hangul left out, initials, the 2-set layout) on the query (:query); the function is the
// connection's own. The LIKE comes first: a row it finds needs no key made.
#define QUORVIA_BY_RULE " OR quorvia_search(:query, \"title\", \"content\", \"tags\"))"
#define QUORVIA_MATCH_BY_FORM \
    "(CASE WHEN \"id\" > " QUORVIA_INDEXED_UP_TO " OR \"id\" IN (SELECT \"id\" FROM \"notes_index_uncomposed\") " \
    "THEN " QUORVIA_COMPOSED_MATCH " ELSE (\"title\" LIKE :pattern OR \"content\" LIKE :pattern OR \"tags\" LIKE :pattern) END" QUORVIA_BY_RULE
// Without the index (a read-only file of an earlier version): every row composed.
inline constexpr const char* matches = "(" QUORVIA_COMPOSED_MATCH QUORVIA_BY_RULE;
// With the index but no trigram to narrow by.
inline constexpr const char* matchesByForm = QUORVIA_MATCH_BY_FORM;
// The same test on the covered rows that the index finds by :candidates (trigrams that every row
// of the LIKE or of the rule holds), on the rows that need composing and on the rows not covered
// yet: the index narrows, the test decides, so the rows are exactly those of `matches`.
// With them, for a LIKE with wildcards: the trigram index's rows of the LIKE (:candidates).
inline constexpr const char* trigramCandidates =
    " UNION ALL SELECT \"rowid\" FROM \"notes_index\" WHERE \"notes_index\" MATCH :candidates"
    " UNION ALL SELECT \"id\" FROM \"notes_index_uncomposed\""
    " UNION ALL SELECT \"id\" FROM \"notes\" WHERE \"id\" > " QUORVIA_INDEXED_UP_TO;
inline constexpr const char* indexedMatches =
    "\"id\" IN (SELECT \"rowid\" FROM \"notes_index\" WHERE \"notes_index\" MATCH :candidates"
    " UNION ALL SELECT \"id\" FROM \"notes_index_uncomposed\""
    " UNION ALL SELECT \"id\" FROM \"notes\" WHERE \"id\" > " QUORVIA_INDEXED_UP_TO ") AND " QUORVIA_MATCH_BY_FORM;
#undef QUORVIA_BY_RULE
// The notes list's scope: the source is the folder or lies beneath it (the folder followed by a
// backslash or by the system's separator); exact text comparison.
inline constexpr const char* inFolder =
    "(\"source_file\" = :folder OR substr(\"source_file\", 1, length(:folder) + 1) IN (:folder || '\\', :folder || :separator))";
// The list's order and the position after a row in it; the index notes_by_update serves both. A
// row without a date comes after every dated one.
inline constexpr const char* newestFirstById = " ORDER BY \"updated\" DESC, \"id\" DESC";
inline constexpr const char* afterDated =
    "(\"updated\" < :after_updated OR (\"updated\" = :after_updated AND \"id\" < :after_id) OR \"updated\" IS NULL)";
inline constexpr const char* afterUndated = "(\"updated\" IS NULL AND \"id\" < :after_id)";
inline constexpr const char* onlyId = "\"id\" = :id";
inline constexpr const char* countBySource = "SELECT \"source_file\", count(*) AS \"notes\" FROM \"notes\"";
#undef QUORVIA_MATCH_BY_FORM
#undef QUORVIA_COMPOSED_MATCH
inline constexpr const char* whereId = " WHERE \"id\" = :id AND ";
inline constexpr const char* whereSource = " WHERE \"source_file\" = :source AND ";

inline constexpr const char* deleteAll = "DELETE FROM \"notes\"";
inline constexpr const char* deleteOfSource = "DELETE FROM \"notes\" WHERE \"source_file\" = :source";
inline constexpr const char* deleteById = "DELETE FROM \"notes\" WHERE \"id\" = :id";
// Every source below the folder :from moved below :to; :separator joins a folder and its entries.
inline constexpr const char* moveSources =
    "UPDATE \"notes\" SET \"source_file\" = :to || substr(\"source_file\", length(:from) + 1) "
    "WHERE substr(\"source_file\", 1, length(:from) + 1) = :from || :separator";

// The file's identity: a random text made with the file, which its notes' index (the sync's
// record) names, so that a record is trusted only with the file it was written for; a file
// deleted, emptied or replaced meanwhile has another one.
inline constexpr const char* createIdentity = "CREATE TABLE IF NOT EXISTS \"notes_identity\" (\"id\" TEXT NOT NULL)";
inline constexpr const char* insertIdentity =
    "INSERT INTO \"notes_identity\" (\"id\") SELECT :identity WHERE NOT EXISTS (SELECT 1 FROM \"notes_identity\")";
inline constexpr const char* selectIdentity = "SELECT \"id\" FROM \"notes_identity\" LIMIT 1";

// The search index: which rows hold which trigrams of the searched columns (no positions: a
// tenth of the size, and the LIKE checks the order anyway; no column sizes, as nothing ranks),
// read from the notes table itself (no copy of the text). It covers the rows up to
// `indexed_up_to` (ids only grow: the table is AUTOINCREMENT); the worker indexes newer rows in
// small steps when it is idle, so that an import never waits for it, and a search scans the
// newer rows itself. The trigrams are those of the stored text, which a composed query finds only
// where that text is composed: the worker lists the covered rows whose text is not in
// `notes_index_uncomposed`, and a search holds them against the query in composed form.
// Triggers keep the covered rows in step and list every covered row they touch as unchecked
// (`checked` 0), until the worker has looked at its text; other columns leave it alone. The
// triggers call no function of ours, so any program may write the table.
// An earlier layout (`notes_search`, its state and triggers) knew nothing of composing: it is
// dropped and the index refilled.
inline constexpr const char* dropEarlierSearchIndex =
    "DROP TRIGGER IF EXISTS \"notes_search_insert\"; DROP TRIGGER IF EXISTS \"notes_search_delete\"; "
    "DROP TRIGGER IF EXISTS \"notes_search_update\"; DROP TRIGGER IF EXISTS \"notes_search_update_in\"; "
    "DROP TABLE IF EXISTS \"notes_search\"; DROP TABLE IF EXISTS \"notes_search_state\"";
inline constexpr const char* createSearchIndex =
    "DROP TRIGGER IF EXISTS \"notes_index_insert\"; DROP TRIGGER IF EXISTS \"notes_index_delete\"; "
    "DROP TRIGGER IF EXISTS \"notes_index_update\"; DROP TRIGGER IF EXISTS \"notes_index_update_in\"; "
    "DROP TABLE IF EXISTS \"notes_index\"; DROP TABLE IF EXISTS \"notes_index_uncomposed\"; "
    "CREATE VIRTUAL TABLE \"notes_index\" USING fts5(title, content, tags, content='notes', content_rowid='id', "
    "tokenize='trigram', detail=none, columnsize=0); "
    "CREATE TABLE \"notes_index_uncomposed\" (\"id\" INTEGER PRIMARY KEY, \"checked\" INTEGER NOT NULL); "
    "CREATE TABLE \"notes_index_state\" (\"indexed_up_to\" INTEGER NOT NULL); "
    "INSERT INTO \"notes_index_state\" VALUES (0)";
#define QUORVIA_UNCHECKED(id) \
    "INSERT OR REPLACE INTO \"notes_index_uncomposed\" (\"id\", \"checked\") SELECT " id ", 0"
inline constexpr const char* createSearchTriggers =
    "CREATE TRIGGER \"notes_index_insert\" AFTER INSERT ON \"notes\" "
    "WHEN new.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_index\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES (new.\"id\", new.\"title\", new.\"content\", new.\"tags\"); " QUORVIA_UNCHECKED("new.\"id\"") "; END; "
    "CREATE TRIGGER \"notes_index_delete\" AFTER DELETE ON \"notes\" "
    "WHEN old.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_index\" (\"notes_index\", \"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES ('delete', old.\"id\", old.\"title\", old.\"content\", old.\"tags\"); "
    "DELETE FROM \"notes_index_uncomposed\" WHERE \"id\" = old.\"id\"; END; "
    // The old values leave before the new ones come in: one trigger, in that order.
    "CREATE TRIGGER \"notes_index_update\" AFTER UPDATE OF \"id\", \"title\", \"content\", \"tags\" ON \"notes\" "
    "WHEN old.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_index\" (\"notes_index\", \"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES ('delete', old.\"id\", old.\"title\", old.\"content\", old.\"tags\"); "
    "DELETE FROM \"notes_index_uncomposed\" WHERE \"id\" = old.\"id\"; "
    "INSERT INTO \"notes_index\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT new.\"id\", new.\"title\", new.\"content\", new.\"tags\" WHERE new.\"id\" <= " QUORVIA_INDEXED_UP_TO "; "
    QUORVIA_UNCHECKED("new.\"id\"") " WHERE new.\"id\" <= " QUORVIA_INDEXED_UP_TO "; END; "
    // A row whose id moves down among the covered ones.
    "CREATE TRIGGER \"notes_index_update_in\" AFTER UPDATE OF \"id\" ON \"notes\" "
    "WHEN old.\"id\" > " QUORVIA_INDEXED_UP_TO " AND new.\"id\" <= " QUORVIA_INDEXED_UP_TO " BEGIN "
    "INSERT INTO \"notes_index\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "VALUES (new.\"id\", new.\"title\", new.\"content\", new.\"tags\"); " QUORVIA_UNCHECKED("new.\"id\"") "; END";
#undef QUORVIA_UNCHECKED
inline constexpr const char* indexedUpTo = "SELECT \"indexed_up_to\" FROM \"notes_index_state\"";
inline constexpr const char* indexBehind =
    "SELECT (SELECT coalesce(max(\"id\"), 0) FROM \"notes\") > " QUORVIA_INDEXED_UP_TO
    " OR EXISTS (SELECT 1 FROM \"notes_index_uncomposed\" WHERE \"checked\" = 0)";
inline constexpr const char* lastId = "SELECT coalesce(max(\"id\"), 0) FROM \"notes\"";
inline constexpr const char* countAfter = "SELECT count(*) FROM \"notes\" WHERE \"id\" > :from";
// The last id of the next step of rows to index after :from; :from itself when there are none.
inline constexpr const char* nextIndexStep =
    "SELECT coalesce(max(\"id\"), :from) FROM (SELECT \"id\" FROM \"notes\" WHERE \"id\" > :from ORDER BY \"id\" LIMIT 256)";
inline constexpr const char* indexStep =
    "INSERT INTO \"notes_index\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT \"id\", \"title\", \"content\", \"tags\" FROM \"notes\" WHERE \"id\" > :from AND \"id\" <= :to";
// is_nfc(text): whether the text is in composed form already.
#define QUORVIA_NOT_COMPOSED "NOT (is_nfc(\"title\") AND is_nfc(\"content\") AND is_nfc(\"tags\"))"
inline constexpr const char* listUncomposed =
    "INSERT INTO \"notes_index_uncomposed\" (\"id\", \"checked\") SELECT \"id\", 1 FROM \"notes\" "
    "WHERE \"id\" > :from AND \"id\" <= :to AND " QUORVIA_NOT_COMPOSED;
inline constexpr const char* setIndexedUpTo = "UPDATE \"notes_index_state\" SET \"indexed_up_to\" = :to";
// The last id of the next step of unchecked rows; NULL when there are none.
inline constexpr const char* nextCheckStep =
    "SELECT max(\"id\") FROM (SELECT \"id\" FROM \"notes_index_uncomposed\" WHERE \"checked\" = 0 ORDER BY \"id\" LIMIT 256)";
// Unchecked rows up to :to whose text is composed (or that are gone) leave the list; the others stay, checked.
inline constexpr const char* dropComposed =
    "DELETE FROM \"notes_index_uncomposed\" WHERE \"checked\" = 0 AND \"id\" <= :to AND NOT EXISTS (SELECT 1 FROM \"notes\" "
    "WHERE \"notes\".\"id\" = \"notes_index_uncomposed\".\"id\" AND " QUORVIA_NOT_COMPOSED ")";
inline constexpr const char* markChecked =
    "UPDATE \"notes_index_uncomposed\" SET \"checked\" = 1 WHERE \"checked\" = 0 AND \"id\" <= :to";
#undef QUORVIA_NOT_COMPOSED
#undef QUORVIA_INDEXED_UP_TO
// The terms index: every character of the searched columns' search keys, with the pair it
// begins and its initial (search/terms_index.h), so that the search's rule is answered for Hangul
// words of any length, initials and the 2-set layout. Like the trigram index it covers the rows
// up to `terms_up_to`, filled by the idle worker and an import's batches. Its tokenizer is ours,
// which another program does not have: the triggers only list the covered rows that a write
// touched, with the values the index holds for them (`indexed` 1; 0 when it holds none), and the
// worker brings those rows up to date. A search takes the listed rows as they are.
#define QUORVIA_TERMS_UP_TO "(SELECT \"terms_up_to\" FROM \"notes_terms_state\")"
inline constexpr const char* createTermsIndex =
    "DROP TRIGGER IF EXISTS \"notes_terms_insert\"; DROP TRIGGER IF EXISTS \"notes_terms_delete\"; "
    "DROP TRIGGER IF EXISTS \"notes_terms_update\"; "
    "DROP TABLE IF EXISTS \"notes_terms\"; DROP TABLE IF EXISTS \"notes_terms_stale\"; "
    "CREATE VIRTUAL TABLE \"notes_terms\" USING fts5(title, content, tags, content='notes', content_rowid='id', "
    "tokenize='quorvia_key', columnsize=0); "
    "CREATE TABLE \"notes_terms_stale\" (\"id\" INTEGER PRIMARY KEY, \"indexed\" INTEGER NOT NULL, \"title\" TEXT, "
    "\"content\" TEXT, \"tags\" TEXT); "
    "CREATE TABLE \"notes_terms_state\" (\"terms_up_to\" INTEGER NOT NULL); "
    "INSERT INTO \"notes_terms_state\" VALUES (0); "
    // The first listing of a row keeps what the index holds for it.
    "CREATE TRIGGER \"notes_terms_insert\" AFTER INSERT ON \"notes\" WHEN new.\"id\" <= " QUORVIA_TERMS_UP_TO " BEGIN "
    "INSERT OR IGNORE INTO \"notes_terms_stale\" (\"id\", \"indexed\") VALUES (new.\"id\", 0); END; "
    "CREATE TRIGGER \"notes_terms_delete\" AFTER DELETE ON \"notes\" WHEN old.\"id\" <= " QUORVIA_TERMS_UP_TO " BEGIN "
    "INSERT OR IGNORE INTO \"notes_terms_stale\" VALUES (old.\"id\", 1, old.\"title\", old.\"content\", old.\"tags\"); END; "
    "CREATE TRIGGER \"notes_terms_update\" AFTER UPDATE OF \"id\", \"title\", \"content\", \"tags\" ON \"notes\" "
    "WHEN old.\"id\" <= " QUORVIA_TERMS_UP_TO " OR new.\"id\" <= " QUORVIA_TERMS_UP_TO " BEGIN "
    "INSERT OR IGNORE INTO \"notes_terms_stale\" SELECT old.\"id\", 1, old.\"title\", old.\"content\", old.\"tags\" "
    "WHERE old.\"id\" <= " QUORVIA_TERMS_UP_TO "; "
    "INSERT OR IGNORE INTO \"notes_terms_stale\" (\"id\", \"indexed\") SELECT new.\"id\", 0 "
    "WHERE new.\"id\" <= " QUORVIA_TERMS_UP_TO "; END";
inline constexpr const char* termsUpTo = "SELECT \"terms_up_to\" FROM \"notes_terms_state\"";
inline constexpr const char* setTermsUpTo = "UPDATE \"notes_terms_state\" SET \"terms_up_to\" = :to";
inline constexpr const char* termsStep =
    "INSERT INTO \"notes_terms\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT \"id\", \"title\", \"content\", \"tags\" FROM \"notes\" WHERE \"id\" > :from AND \"id\" <= :to";
// The last id of the next step of listed rows; NULL when there are none.
inline constexpr const char* nextStaleStep =
    "SELECT max(\"id\") FROM (SELECT \"id\" FROM \"notes_terms_stale\" ORDER BY \"id\" LIMIT 256)";
// The listed rows up to :to: what the index holds leaves, the rows as they are now come in.
inline constexpr const char* staleSteps[] = {
    "INSERT INTO \"notes_terms\" (\"notes_terms\", \"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT 'delete', \"id\", \"title\", \"content\", \"tags\" FROM \"notes_terms_stale\" WHERE \"indexed\" AND \"id\" <= :to",
    "INSERT INTO \"notes_terms\" (\"rowid\", \"title\", \"content\", \"tags\") "
    "SELECT n.\"id\", n.\"title\", n.\"content\", n.\"tags\" FROM \"notes_terms_stale\" s JOIN \"notes\" n ON n.\"id\" = s.\"id\" "
    "WHERE s.\"id\" <= :to AND n.\"id\" <= " QUORVIA_TERMS_UP_TO,
    "DELETE FROM \"notes_terms_stale\" WHERE \"id\" <= :to"};
inline constexpr const char* termsBehind =
    "SELECT (SELECT coalesce(max(\"id\"), 0) FROM \"notes\") > " QUORVIA_TERMS_UP_TO
    " OR EXISTS (SELECT 1 FROM \"notes_terms_stale\")";
// The candidates of a search by the terms index (:terms): the rows it finds, the listed rows and
// those not covered yet. They hold every row of the search's rule, and of the LIKE where that has
// no wildcard (the rule finds those rows too); the test (`matchesByForm`) decides, as in
// `indexedMatches`. The caller closes the parenthesis.
inline constexpr const char* termsCandidates =
    "\"id\" IN (SELECT \"rowid\" FROM \"notes_terms\" WHERE \"notes_terms\" MATCH :terms"
    " UNION ALL SELECT \"id\" FROM \"notes_terms_stale\""
    " UNION ALL SELECT \"id\" FROM \"notes\" WHERE \"id\" > " QUORVIA_TERMS_UP_TO;
#undef QUORVIA_TERMS_UP_TO
// An earlier build stored these texts composed and rewrote a file once, as it opened, unless this
// empty table marked it done. The text is stored as it came now; every writable file keeps (or
// gets) the mark so that such a build never rewrites it.
inline constexpr const char* composedMarkName = "notes_text_nfc";
inline constexpr const char* createComposedMark = "CREATE TABLE IF NOT EXISTS \"notes_text_nfc\" (\"unused\" INTEGER)";
// Lookups by source file (a sync asks per file) and the list's order, newest first by key. Extra
// indexes beside the table: no stored row changes, and any reader of the table still reads it.
// The list's index holds the source too, so that a walk in its order passes the rows it leaves out
// (another folder's, an import's staged ones) without reading them.
inline constexpr const char* lookupIndexNames[] = {"notes_by_source", "notes_listed"};
inline constexpr const char* createLookupIndexes =
    "CREATE INDEX IF NOT EXISTS \"notes_by_source\" ON \"notes\" (\"source_file\"); "
    "DROP INDEX IF EXISTS \"notes_by_update\"; "
    "CREATE INDEX IF NOT EXISTS \"notes_listed\" ON \"notes\" (\"updated\", \"id\", \"source_file\")";
inline constexpr const char* schemaEntryExists =
    "SELECT count(*) FROM \"sqlite_master\" WHERE \"type\" = :type AND \"name\" = :name";

} // namespace quorvia::detail::notesSql
