#include "close_guard.h"

#include "running_jobs.h"
#include "widgets/confirm_dialog.h"

#include <QCloseEvent>
#include <QCoroTask>

namespace quorvia {

CloseGuard::CloseGuard(QWidget* window, HostWindowControl* host) : QObject(window), window_(window), host_(host) {
    window->installEventFilter(this);
    if (host_) {
        host_->onCloseRequest([this] { return mayClose(); });
    }
}

CloseGuard::~CloseGuard() {
    if (host_) {
        host_->onCloseRequest({});
    }
}

bool CloseGuard::mayClose() {
    if (closing_ || !RunningJobs::instance().any()) {
        return true;
    }
    if (!asking_) {
        ask();
    }
    return false;
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::Close || mayClose()) {
        return false;
    }
    event->ignore();
    return true;
}

void CloseGuard::ask() {
    asking_ = true;
    auto answer = [](QPointer<CloseGuard> self) -> QCoro::Task<void> {
        const bool end = co_await askToConfirm(self->window_, QStringLiteral("Quorvia"), QString::fromUtf8(question),
                                               QStringLiteral("계속"), QStringLiteral("종료"));
        if (!self || !self->window_) {
            co_return;
        }
        self->asking_ = false;
        if (!end) {
            co_return;
        }
        RunningJobs::instance().endAll();
        self->closing_ = true;
        if (self->host_) {
            self->host_->close();
        } else {
            self->window_->close();
        }
    };
    answer(QPointer(this));
}

} // namespace quorvia
