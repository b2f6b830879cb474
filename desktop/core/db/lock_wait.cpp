#include "db/lock_wait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace quorvia::detail {

namespace {

std::atomic<qint64> patienceMs{30 * 60 * 1000};

} // namespace

DatabaseBusyError::DatabaseBusyError()
    : DatabaseError(QStringLiteral("다른 Quorvia가 노트 데이터베이스에 쓰고 있습니다. 끝난 뒤 다시 시도해 주세요.")) {}

void LockWait::install(sqlite3* db) { sqlite3_busy_handler(db, &LockWait::onBusy, this); }

std::chrono::milliseconds LockWait::patience() { return std::chrono::milliseconds(patienceMs.load()); }

void LockWait::setPatience(std::chrono::milliseconds patience) { patienceMs = patience.count(); }

// Called by SQLite while the lock is held elsewhere; nonzero: try again. Short naps first, as a
// lock is mostly held briefly; never more than 50 ms, so that stop() is heard soon.
int LockWait::onBusy(void* self, int count) {
    auto* wait = static_cast<LockWait*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        wait->since_ = now;
    }
    const auto limit = wait->brief_ ? std::chrono::milliseconds(100) : patience();
    if (wait->stopped_ || now - wait->since_ >= limit) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + count * 2, 50)));
    return 1;
}

} // namespace quorvia::detail
