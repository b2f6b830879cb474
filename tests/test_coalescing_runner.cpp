#include "change_debounce.h"
#include "coalescing_runner.h"
#include "errors.h"
#include "signal_wait.h"
#include "test_support.h"

#include <QtTest>

using namespace quorvia;

namespace {

// Holds every pass until the test lets it end.
class PassGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

struct Fixture {
    PassGate gate;
    int started = 0;
    int finished = 0;
    int failingPass = 0;
    int state = 0;
    QList<int> seen; // the state each pass read at its start
    QList<std::exception_ptr> ended;
    CoalescingRunner runner{[this] { return pass(); }};

    Fixture() {
        QObject::connect(&runner, &CoalescingRunner::ended, [this](std::exception_ptr failure) { ended << failure; });
    }

    QCoro::Task<void> pass() {
        const int number = ++started;
        seen << state;
        const std::optional<bool> opened = co_await SignalOrGone<>(&gate, &PassGate::opened);
        if (!opened) {
            co_return; // the fixture is going
        }
        ++finished;
        if (number == failingPass) {
            throw StateError(QStringLiteral("pass %1").arg(number));
        }
    }
    // Lets the waiting pass end.
    void endPass() {
        QCOMPARE(started, finished + 1);
        const int before = finished;
        Q_EMIT gate.opened();
        QTRY_COMPARE(finished, before + 1);
    }
};

QCoro::Task<void> waitFor(CoalescingRunner& runner) { co_await runner.requestAndWait(); }

} // namespace

class CoalescingRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestsDuringAPassCollapseIntoOneFurtherPass() {
        Fixture f;
        QCoro::Task<void> run = f.runner.request();
        QVERIFY(f.runner.running());
        for (int i = 0; i < 5; ++i) {
            QVERIFY(f.runner.request().isReady()); // returns at once
        }
        f.endPass();
        QCOMPARE(f.started, 2);
        QVERIFY(!run.isReady());
        f.endPass();
        test::await(std::move(run));
        QVERIFY(!f.runner.running());
        QCOMPARE(f.started, 2);
        QCOMPARE(f.ended.size(), 1);
        QVERIFY(!f.ended.constFirst());
    }

    void theWaiterOfARequestDuringAPassWaitsForTheRepetition() {
        Fixture f;
        QCoro::Task<void> run = f.runner.request();
        f.state = 1; // the running pass read the state before this change
        QCoro::Task<void> waiting = f.runner.requestAndWait();
        f.endPass();
        QVERIFY(!waiting.isReady());
        QCOMPARE(f.seen, (QList<int>{0, 1}));
        f.endPass();
        test::await(std::move(waiting));
        QCOMPARE(f.started, 2);

        // With no run, the waiter starts one and hears its end.
        QCoro::Task<void> alone = f.runner.requestAndWait();
        QVERIFY(f.runner.running());
        f.endPass();
        test::await(std::move(alone));
        QCOMPARE(f.started, 3);
        QCOMPARE(f.ended.size(), 2);
    }

    // A waiter whose runner goes with its owner during the pass is let go, not left suspended
    // with everything its frames hold.
    void aWaiterIsLetGoWhenTheRunnerGoes() {
        auto f = std::make_unique<Fixture>();
        QCoro::Task<void> run = f->runner.request();
        QCoro::Task<void> waiting = waitFor(f->runner);
        f.reset();
        QTRY_VERIFY(waiting.isReady());
        QTRY_VERIFY(run.isReady());
    }

    void aFailureReachesTheWaiters_data() {
        QTest::addColumn<bool>("duringARun");
        QTest::newRow("the waiter started the run") << false;
        QTest::newRow("the waiter came during the run") << true;
    }
    void aFailureReachesTheWaiters() {
        QFETCH(bool, duringARun);
        Fixture f;
        f.failingPass = 1;
        QCoro::Task<void> run = duringARun ? f.runner.request() : QCoro::Task<void>();
        QCoro::Task<void> waiting = f.runner.requestAndWait();
        f.runner.request();
        f.endPass();
        // The failed pass ended its run: no repetition, though one was asked for.
        QTRY_VERIFY(!f.runner.running());
        QCOMPARE(f.started, 1);
        QCOMPARE(test::failure([&waiting] { test::await(std::move(waiting)); }), QStringLiteral("Bad state: pass 1"));
        if (duringARun) {
            test::await(std::move(run)); // never raises
        }
        QCOMPARE(f.ended.size(), 1);
        QCOMPARE(displayForm(f.ended.constFirst()), QStringLiteral("Bad state: pass 1"));

        // The next request starts a run of its own.
        QCoro::Task<void> next = f.runner.requestAndWait();
        f.endPass();
        test::await(std::move(next));
        QCOMPARE(f.started, 2);
    }

    // Notices answered once they are quiet, and during a stream that never pauses by the
    // longest wait; each time once for all notices until then. One interval is an hour, so that
    // only the other one can fire.
    void aStreamOfChangesIsAnsweredQuietOrAtTheLatestByTheLongestWait_data() {
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<int>("maxWaitMs");
        QTest::addColumn<bool>("stream");
        QTest::newRow("quiet") << 20 << 3'600'000 << false;
        QTest::newRow("a stream without a pause") << 3'600'000 << 50 << true;
    }
    void aStreamOfChangesIsAnsweredQuietOrAtTheLatestByTheLongestWait() {
        QFETCH(int, quietMs);
        QFETCH(int, maxWaitMs);
        QFETCH(bool, stream);
        ChangeDebounce debounce(quietMs, maxWaitMs);
        int due = 0;
        QTimer changes;
        changes.setInterval(5);
        connect(&changes, &QTimer::timeout, &debounce, &ChangeDebounce::notify);
        connect(&debounce, &ChangeDebounce::due, this, [&due, &changes] {
            ++due;
            changes.stop();
        });
        for (int i = 0; i < 5; ++i) {
            debounce.notify();
        }
        if (stream) {
            changes.start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(due, 1, 60000);
        QVERIFY(!debounce.pending());
        // A notice after that waits for a pass of its own.
        debounce.notify();
        QVERIFY(debounce.pending());
        debounce.cancel();
        QVERIFY(!debounce.pending());
        QCOMPARE(due, 1);
    }
};

QTEST_MAIN(CoalescingRunnerTest)
#include "test_coalescing_runner.moc"
