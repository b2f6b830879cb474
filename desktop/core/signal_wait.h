#pragma once

#include <QCoreApplication>
#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvia {

// Awaits the sender's next emission of a signal or the sender's destruction, whichever comes
// first. Awaiting the signal alone never ends when the sender goes first (a run that ends with
// its owner, a dialog closed with its window), and the waiting frames and what they hold were
// never freed. Yields the signal's first argument (`true` for T = void), or nothing when the
// sender went. Listens from construction on; the sender lives on the waiter's thread.
//
// The waiter is resumed from the event loop, never inside the emission or the destruction:
// the sender's own handling ends first, and a QPointer tested after the wait is already null
// when its object went.
//
// Await it as a statement or in an initializer, not inside an `if` condition: g++ 12 built such a
// frame so that its resumption jumped astray.
template <typename T = void>
class SignalOrGone {
public:
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    template <typename Sender, typename Signal>
    SignalOrGone(Sender* sender, Signal signal) : state_(std::make_shared<State>()) {
        if (!sender) {
            state_->over = true;
            return;
        }
        std::weak_ptr<State> weak = state_;
        if constexpr (std::is_void_v<T>) {
            state_->fired = QObject::connect(sender, signal, [weak] { end(weak, true); });
        } else {
            state_->fired = QObject::connect(sender, signal, [weak](const T& value) { end(weak, value); });
        }
        state_->gone = QObject::connect(sender, &QObject::destroyed, [weak] { end(weak, std::nullopt); });
    }
    ~SignalOrGone() {
        if (state_) {
            QObject::disconnect(state_->fired);
            QObject::disconnect(state_->gone);
        }
    }
    // Movable for the coroutine machinery that passes awaiters on; the connections go with it.
    SignalOrGone(SignalOrGone&&) noexcept = default;
    SignalOrGone& operator=(SignalOrGone&&) = delete;

    bool await_ready() const noexcept { return state_->over; }
    void await_suspend(std::coroutine_handle<> awaiting) { state_->awaiting = awaiting; }
    std::optional<Value> await_resume() { return std::move(state_->value); }

private:
    struct State {
        QMetaObject::Connection fired;
        QMetaObject::Connection gone;
        std::coroutine_handle<> awaiting;
        std::optional<Value> value;
        bool over = false;
    };

    static void end(const std::weak_ptr<State>& weak, std::optional<Value> value) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->over) {
            return;
        }
        state->over = true;
        state->value = std::move(value);
        QObject::disconnect(state->fired);
        QObject::disconnect(state->gone);
        if (!state->awaiting) {
            return; // not suspended yet: await_ready answers
        }
        // Weak: a frame destroyed meanwhile takes its awaiter and this state with it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const std::shared_ptr<State> waiting = weak.lock()) {
                    if (const std::coroutine_handle<> awaiting = std::exchange(waiting->awaiting, {})) {
                        awaiting.resume();
                    }
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
};

} // namespace quorvia
