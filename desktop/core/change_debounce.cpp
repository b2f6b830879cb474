/*
 * Two single-shot timers share one exit: whichever runs out first stops both, then emits due once.
 */
#include "change_debounce.h"

namespace quorvia {

ChangeDebounce::ChangeDebounce(int quietMs, int maxWaitMs, QObject* parent) : QObject(parent) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(quietMs);
    limit_.setSingleShot(true);
    limit_.setInterval(maxWaitMs);
    connect(&quiet_, &QTimer::timeout, this, &ChangeDebounce::fire);
    connect(&limit_, &QTimer::timeout, this, &ChangeDebounce::fire);
}

void ChangeDebounce::notify() {
    quiet_.start(); // restarts a pending one
    // A running limit is not restarted: with 300 and 2000 ms, notices every 100 ms still bring due
    // after about 2000.
    if (!limit_.isActive()) {
        limit_.start();
    }
}

void ChangeDebounce::cancel() {
    quiet_.stop();
    limit_.stop();
}

void ChangeDebounce::fire() {
    cancel();
    Q_EMIT due();
}

} // namespace quorvia
