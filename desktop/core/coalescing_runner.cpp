#include "coalescing_runner.h"

#include "signal_wait.h"

#include <QPointer>

namespace quorvia {

CoalescingRunner::CoalescingRunner(Pass pass, QObject* parent) : QObject(parent), pass_(std::move(pass)) {}

QCoro::Task<void> CoalescingRunner::request() {
    if (running_) {
        again_ = true;
        co_return;
    }
    co_await run();
}

QCoro::Task<void> CoalescingRunner::requestAndWait() {
    std::exception_ptr failure;
    if (running_) {
        // The running pass may have read the state before the request: wait for the one after it.
        again_ = true;
        const std::optional<std::exception_ptr> ending = co_await SignalOrGone<std::exception_ptr>(this, &CoalescingRunner::ended);
        if (!ending) {
            co_return; // the runner went with its owner; so did what was waited for
        }
        failure = *ending;
    } else {
        failure = (co_await run()).failure;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<CoalescingRunner::Outcome> CoalescingRunner::run() {
    QPointer self(this);
    running_ = true;
    Q_EMIT started();
    std::exception_ptr failure;
    try {
        do {
            again_ = false;
            co_await pass_();
            if (!self) {
                co_return Outcome{}; // went with its owner during the pass
            }
        } while (again_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return Outcome{};
    }
    running_ = false;
    Q_EMIT ended(failure);
    co_return Outcome{failure};
}

} // namespace quorvia
