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

// Every column, in the order that Statement::note reads.
inline constexpr const char* selectAll =
    "SELECT \"id\", \"title\", \"content\", \"content_html\", \"created\", \"updated\", \"tags\", \"source_file\" "
    "FROM \"notes\"";

inline constexpr const char* newestFirst = " ORDER BY \"updated\" DESC";
// One pattern bound three times.
inline constexpr const char* whereMatches = " WHERE \"title\" LIKE ?1 OR \"content\" LIKE ?2 OR \"tags\" LIKE ?3";
inline constexpr const char* whereSource = " WHERE \"source_file\" = ?1";

inline constexpr const char* deleteAll = "DELETE FROM \"notes\"";
inline constexpr const char* deleteOfSource = "DELETE FROM \"notes\" WHERE \"source_file\" = ?1";
inline constexpr const char* deleteById = "DELETE FROM \"notes\" WHERE \"id\" = ?1";

} // namespace quorvia::detail::notesSql
