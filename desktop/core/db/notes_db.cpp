#include "db/notes_db.h"

#include <QCoreApplication>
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

void setDb(AppDatabase database) {
    // Closed with the application, while its worker can still end: in a library that is unloaded
    // as the process exits (Windows), a static's destructor runs after every other thread is gone.
    static const bool closesWithTheApplication = [] {
        qAddPostRoutine([] { theDb.reset(); });
        return true;
    }();
    Q_UNUSED(closesWithTheApplication);
    theDb = std::move(database);
}

bool hasDb() { return theDb.has_value(); }

} // namespace quorvia
