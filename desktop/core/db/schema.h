#pragma once

#include "errors.h"

#include <QString>

struct sqlite3;

namespace quorvia::detail {

class LockWait;

// The file carries a schema version that this build does not know. Final for the file: a later
// request must fail the same way, without opening it again.
class SchemaVersionError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Opens the notes file and brings it to the current schema: a new file gets the table and the
// version stamp in one transaction; a read-only one is left exactly as found.
// Raises DatabaseError naming the file, or SchemaVersionError.
// `lockWait` decides how long a request waits for another connection's lock.
sqlite3* openNotesConnection(const QString& path, bool readOnly, LockWait& lockWait);

// Whether the file has the search index (a read-only file of an earlier build has none, or an
// earlier one that is not used).
bool hasSearchIndex(sqlite3* db);
// Whether the file has the terms index (search/terms_index.h).
bool hasTermsIndex(sqlite3* db);
// The file's random identity, made with it; empty when it has none.
QString identity(sqlite3* db);

} // namespace quorvia::detail
