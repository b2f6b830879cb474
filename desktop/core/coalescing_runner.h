#pragma once

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>

namespace quorvia {

// Runs a pass of work at most once at a time. Requests that come during a pass collapse into
// one further pass after it (a run is a pass and its repetitions), so work that reads a changing
// state never runs twice at once and never misses a change that came while it ran.
class CoalescingRunner : public QObject {
    Q_OBJECT
public:
    using Pass = std::function<QCoro::Task<void>()>;

    explicit CoalescingRunner(Pass pass, QObject* parent = nullptr);

    bool running() const { return running_; }

    // Starts a run, or during one asks for one more pass and completes at once. Never raises:
    // a run's failure goes to `ended`. A failed pass ends its run without repetition.
    QCoro::Task<void> request();
    // Completes after a pass that began after this call ended (during a run: the run's
    // repetition), raising the failure of the run it waited for.
    QCoro::Task<void> requestAndWait();

Q_SIGNALS:
    // A run begins, before its first pass.
    void started();
    // A run ended; `failure` is empty when its passes succeeded.
    void ended(std::exception_ptr failure);

private:
    // Not a bare exception_ptr: a task keeps its own failure in one.
    struct Outcome {
        std::exception_ptr failure;
    };
    QCoro::Task<Outcome> run();

    Pass pass_;
    bool running_ = false;
    bool again_ = false;
};

} // namespace quorvia
