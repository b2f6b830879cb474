#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvia {

// Closing the window while a job runs (a merge) asks first. "종료" ends the jobs (their
// programs ended, their working files removed), then the window closes; "계속" keeps both.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    explicit CloseGuard(QWidget* window);

    static constexpr const char* question = "병합이 진행 중입니다. 종료할까요?";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ask();

    QPointer<QWidget> window_;
    bool asking_ = false;
    bool closing_ = false;
};

} // namespace quorvia
