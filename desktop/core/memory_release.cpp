/*
 * Keeps one single-shot timer, built on the first call and owned by the application object, whose
 * expiry hands the release to the worker pool.
 */
#include "memory_release.h"

#include "async.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QTimer>

namespace quorvia {

void releaseFreedMemorySoon() {
    static QTimer* settled = [] {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [] { runOnWorkerPool(platform::releaseFreedMemory); });
        return timer;
    }();
    // Starting a running timer restarts its interval, so a burst of calls ends in one release.
    settled->start();
}

} // namespace quorvia
