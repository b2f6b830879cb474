#pragma once

#include "errors.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>

struct sqlite3;

namespace quorvia::detail {

// The lock of the notes file was held by another connection (another Quorvia on the same root)
// for longer than a request waits.
class DatabaseBusyError : public DatabaseError {
public:
    DatabaseBusyError();
};

// How a connection waits for another's lock. Another Quorvia on the same root holds the write lock
// for a whole pass of its notes synchronisation, which can take minutes: a request waits while the
// lock is held, up to a patience far beyond that, and then fails with DatabaseBusyError.
class LockWait {
public:
    void install(sqlite3* db);
    // From any thread: a wait under way ends now, and none begins (the connection is closing).
    void stop() { stopped_ = true; }
    // Worker side: work that can be left for later (filling the search index) waits only briefly,
    // as a request of ours would wait behind it.
    void setBrief(bool brief) { brief_ = brief; }

    static std::chrono::milliseconds patience();
    // For tests that need the end of the wait: the patience of every connection.
    static void setPatience(std::chrono::milliseconds patience);

private:
    static int onBusy(void* self, int count);

    std::atomic<bool> stopped_{false};
    bool brief_ = false;
    std::chrono::steady_clock::time_point since_;
};

} // namespace quorvia::detail
