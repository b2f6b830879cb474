#pragma once

#include "host_window_control.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvia {

// Closing the window while a job runs (a merge) asks first. "종료" ends the jobs (their
// programs ended, their working files removed), then the window closes; "계속" keeps both.
// The window is Qt's own, or the executable's (`host`, Windows), whose closing the engine asks about.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    CloseGuard(QWidget* window, HostWindowControl* host);
    ~CloseGuard() override;

    static constexpr const char* question = "병합이 진행 중입니다. 종료할까요?";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the window may close now; if not, the user is asked (once).
    bool mayClose();
    void ask();

    QPointer<QWidget> window_;
    HostWindowControl* host_;
    bool asking_ = false;
    bool closing_ = false;
};

} // namespace quorvia
