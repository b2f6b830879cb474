#pragma once

#include <QObject>
#include <QProcess>

#include <coroutine>
#include <memory>
#include <utility>

namespace quorvia::platform {

// Resumes at the process's next state change, on the event loop. Not
// qCoro(&process, &QProcess::stateChanged): that passes the signal's private tag through the queued
// call as a null reference, which is undefined behaviour.
class NextStateChange {
public:
    explicit NextStateChange(QProcess& process) : process_(&process) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        // Shared, not `this`: a queued call posted before the disconnect may still arrive.
        auto state = std::make_shared<Waiting>();
        state->awaiting = awaiting;
        state->connection = QObject::connect(
            process_, &QProcess::stateChanged, process_,
            [state] {
                if (!state->awaiting) {
                    return;
                }
                QObject::disconnect(state->connection);
                std::exchange(state->awaiting, {}).resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    struct Waiting {
        std::coroutine_handle<> awaiting;
        QMetaObject::Connection connection;
    };
    QProcess* process_;
};

} // namespace quorvia::platform
