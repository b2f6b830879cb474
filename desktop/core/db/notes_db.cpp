#include "db/notes_db.h"

#include <QtGlobal>

#include <optional>

namespace quorvia {

namespace {
std::optional<AppDatabase> theDb;
}

const AppDatabase& db() {
    Q_ASSERT_X(theDb.has_value(), "db", "read before the gate opened a root");
    if (!theDb) {
        qFatal("The notes database was read before a root was opened.");
    }
    return *theDb;
}

void setDb(AppDatabase database) { theDb = std::move(database); }

bool hasDb() { return theDb.has_value(); }

} // namespace quorvia
