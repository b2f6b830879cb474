#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvia {

// The pool for our blocking work. Not Qt's global pool: the raster paint engine splits large
// fills across that one and waits for it, so file checks queued there froze painting.
QThreadPool* workerPool();

// Runs the job on the worker pool. The job waits in a queue of ours under a standard mutex and
// the pool's task carries nothing: the pool hands its tasks over under a lock inside Qt, where
// ThreadSanitizer (Qt is not built for it) cannot see that a job was written before it ran.
void runOnWorkerPool(std::function<void()> job);

namespace detail {

template <typename R>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr failure;
};

template <typename R>
QCoro::Task<R> awaitOutcome(QFuture<Outcome<R>> future) {
    Outcome<R> outcome = co_await future;
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    if constexpr (!std::is_void_v<R>) {
        R value = std::move(*outcome.value);
        co_return value;
    }
}

} // namespace detail

// Runs blocking work on the worker pool and awaits it on the caller's event loop.
// The work's own exception is rethrown as it was thrown (a QFuture alone would only carry a
// QException).
// Deliberately not a coroutine itself: g++ 12 mishandles lambda captures of coroutine
// parameters (the moved-from original is captured and the frame copy destroyed twice).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<detail::Outcome<R>>>();
    QFuture<detail::Outcome<R>> future = promise->future();
    promise->start();
    runOnWorkerPool([promise, work = std::move(work)]() mutable {
        detail::Outcome<R> outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                outcome.value.emplace(true);
            } else {
                outcome.value.emplace(work());
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    return detail::awaitOutcome<R>(std::move(future));
}

} // namespace quorvia
