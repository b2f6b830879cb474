#pragma once

#include <QObject>
#include <QTimer>

namespace quorvia {

// Turns a stream of change notices into passes of work: `due` comes once the notices have been
// quiet for `quiet`, and during a stream that never pauses at least every `maxWait` after the
// first notice not yet answered (a sync client or a build never starves the refresh).
class ChangeDebounce : public QObject {
    Q_OBJECT
public:
    ChangeDebounce(int quietMs, int maxWaitMs, QObject* parent = nullptr);

    void notify();
    // A notice waits for its `due`.
    bool pending() const { return quiet_.isActive(); }
    void cancel();

Q_SIGNALS:
    void due();

private:
    void fire();

    QTimer quiet_;
    QTimer limit_;
};

} // namespace quorvia
