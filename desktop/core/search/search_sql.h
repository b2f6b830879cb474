#pragma once

struct sqlite3;

namespace quorvia {

// Makes the search's rule (search/search_query.h) a function of the connection:
//   quorvia_search(query, value, ...) is 1 when every word of the query matches one of the values
// at least (a note's title, text and tags), 0 otherwise; NULL values match nothing. The query is
// prepared once per statement when it is a bound parameter or a constant.
void registerSearchFunctions(sqlite3* db);

// How many rows quorvia_search has been called on in this process: a test sees what an index spared.
long long searchRuleCalls();

} // namespace quorvia
