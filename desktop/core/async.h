#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace quorvia {

// The pool for our blocking work. Not Qt's global pool: the raster paint engine splits large
// fills across that one and waits for it, so file checks queued there froze painting.
QThreadPool* workerPool();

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
// The work's own exception is rethrown as it was thrown; QtConcurrent alone would wrap
// anything that is not a QException.
// Deliberately not a coroutine itself: g++ 12 mishandles lambda captures of coroutine
// parameters (the moved-from original is captured and the frame copy destroyed twice).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    using R = std::invoke_result_t<F>;
    return detail::awaitOutcome<R>(QtConcurrent::run(workerPool(), [work = std::move(work)]() mutable {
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
        return outcome;
    }));
}

} // namespace quorvia
