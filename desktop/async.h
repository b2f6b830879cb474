#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace quorvia {

// Runs blocking work on the global thread pool and awaits it on the caller's event loop.
// The work's own exception is rethrown as it was thrown; QtConcurrent alone would wrap
// anything that is not a QException.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        std::exception_ptr failure = co_await QtConcurrent::run([work = std::move(work)]() mutable {
            try {
                work();
                return std::exception_ptr{};
            } catch (...) {
                return std::current_exception();
            }
        });
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        struct Outcome {
            std::optional<R> value;
            std::exception_ptr failure;
        };
        Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() mutable {
            Outcome o;
            try {
                o.value.emplace(work());
            } catch (...) {
                o.failure = std::current_exception();
            }
            return o;
        });
        if (outcome.failure) {
            std::rethrow_exception(outcome.failure);
        }
        co_return std::move(*outcome.value);
    }
}

} // namespace quorvia
