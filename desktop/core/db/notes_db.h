#pragma once

#include "db/database.h"

namespace quorvia {

// The process-wide handle of the open notes database. Set by the gate once a root is open;
// reading it before then is a programming error.
const AppDatabase& db();
void setDb(AppDatabase database);
bool hasDb();

} // namespace quorvia
