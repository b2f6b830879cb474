#pragma once

#include <QDialog>
#include <QPointer>

#include <coroutine>

namespace quorvia {

// Waits until the dialog finishes or is destroyed with its parent. Waiting on `finished` alone
// never ends when the screen closes first, and the suspended coroutines (the waiter and its
// callers) were never freed. Yields false when the dialog was destroyed: the caller is then
// resumed inside the destruction of its screen and must not even test its QPointers (their
// objects are half destroyed).
class DialogEnd {
public:
    explicit DialogEnd(QDialog* dialog) : dialog_(dialog) {}

    bool await_ready() const noexcept { return !dialog_; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        // Resuming may free this awaiter: disconnect first, touch nothing after.
        auto resume = [this, awaiting](bool finished) {
            QObject::disconnect(finished_);
            QObject::disconnect(destroyed_);
            finished_by_dialog_ = finished;
            awaiting.resume();
        };
        // Queued as before: the dialog's own handling of the click finishes first.
        finished_ = QObject::connect(
            dialog_, &QDialog::finished, dialog_, [resume] { resume(true); }, Qt::QueuedConnection);
        destroyed_ = QObject::connect(dialog_, &QObject::destroyed, [resume] { resume(false); });
    }
    bool await_resume() const noexcept { return finished_by_dialog_; }

private:
    QPointer<QDialog> dialog_;
    QMetaObject::Connection finished_;
    QMetaObject::Connection destroyed_;
    bool finished_by_dialog_ = false;
};

} // namespace quorvia
