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
#include <thread>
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

namespace detail {

// Runs `work` through `post` (which runs a job on some thread) and awaits its outcome on the
// caller's event loop. Not a coroutine itself: g++ 12 mishandles lambda captures of coroutine
// parameters (the moved-from original is captured and the frame copy destroyed twice).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> runVia(const std::function<void(std::function<void()>)>& post, F work) {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<detail::Outcome<R>>>();
    QFuture<detail::Outcome<R>> future = promise->future();
    promise->start();
    post([promise, work = std::move(work)]() mutable {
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

} // namespace detail

// Runs blocking work on the worker pool and awaits it on the caller's event loop.
// The work's own exception is rethrown as it was thrown (a QFuture alone would only carry a
// QException).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    return detail::runVia(runOnWorkerPool, std::move(work));
}

// One thread of its own that runs its jobs in order: for work that keeps state bound to a
// thread (a database connection, a helper process that ends with the thread that started it).
class SerialWorker {
public:
    SerialWorker();
    // Runs the jobs queued before, then ends the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    template <typename F>
    QCoro::Task<std::invoke_result_t<F>> run(F work) {
        return detail::runVia([this](std::function<void()> job) { post(std::move(job)); }, std::move(work));
    }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace quorvia
