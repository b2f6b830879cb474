#pragma once

// An FTS5 index that answers the search's rule (search_query.h) for words of any length: the
// tokenizer `quorvia_key` indexes every character of a text's search key at its position, as the
// character itself, the pair it begins and, for Hangul, its initial; a query's words become
// phrases of such terms. The notes and the document contents are indexed the same way.

#include <QString>

struct sqlite3;
struct fts5_api;

namespace quorvia {

class SearchQuery;

// The connection's FTS5, or null when it has none.
fts5_api* fts5Of(sqlite3* db);

// Registers the tokenizer `quorvia_key` with the connection; false when it has no FTS5 or the
// registration failed (sqlite3_errmsg says why).
bool registerTermsTokenizer(sqlite3* db);

// The MATCH expression that every text the query matches satisfies: the words AND-ed, each the
// OR of the phrases of its forms. Empty for a query without words, or with a word the index can't
// narrow. Without a column filter: each word may match in another column.
QString termsMatch(const SearchQuery& query);

} // namespace quorvia
