#include "window_manager.h"

#include "errors.h"
#include "signal_wait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace quorvia {

namespace {

// The options on a window that the executable owns.
void applyTo(HostWindowControl& host, const WindowOptions& options) {
    host.restore();
    // The executable's window takes the last run's size; it is centred as at every start.
    const QSize size = options.geometry ? options.geometry->size() : options.size;
    if (size.isValid()) {
        host.resize(size.width(), size.height());
    }
    if (options.center || options.geometry) {
        host.center();
    }
    if (options.minimumSize.isValid()) {
        host.setMinimumSize(options.minimumSize.width(), options.minimumSize.height());
    }
    if (!options.title.isNull()) {
        host.setTitle(options.title.toStdString());
    }
}

// The options on a top-level window of Qt's own.
void applyTo(QWidget& w, const WindowOptions& options) {
    w.winId();
    w.setWindowState(w.windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    if (options.geometry) {
        w.setGeometry(*options.geometry);
    } else if (options.size.isValid()) {
        w.resize(options.size);
    }
    if (options.center && !options.geometry) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen) {
            const QRect area = screen->availableGeometry();
            w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
        }
    }
    if (options.minimumSize.isValid()) {
        w.setMinimumSize(options.minimumSize);
    }
    if (!options.title.isNull()) {
        w.setWindowTitle(options.title);
    }
    if (options.maximized) {
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
    }
}

} // namespace

QWidget& WindowManager::window() {
    // The QPointer becomes null when the view is destroyed.
    if (!view_) {
        throw StateError(QStringLiteral("창이 닫혔습니다."));
    }
    return *view_->window();
}

QCoro::Task<void> WindowManager::ensureInitialized() {
    // The view may not sit in its window yet; the native window is made once it does.
    window();
    co_return;
}

QCoro::Task<void> WindowManager::waitUntilReadyToShow(WindowOptions options,
                                                      std::function<QCoro::Task<void>()> callback) {
    // The native window is ready once the event loop has processed its creation.
    QTimer turn;
    turn.setSingleShot(true);
    SignalOrGone<> turned(&turn, &QTimer::timeout);
    turn.start(0);
    co_await std::move(turned);
    // Looked up only after the wait, since the view may have been destroyed meanwhile.
    QWidget& w = window();
    if (host_) {
        applyTo(*host_, options);
    } else {
        applyTo(w, options);
    }
    if (callback) {
        co_await callback();
    }
}

QCoro::Task<void> WindowManager::show() {
    QWidget& w = window();
    if (host_) {
        host_->show();
        co_return;
    }
    if (w.isMinimized()) {
        w.showNormal();
    }
    w.show();
    w.raise();
    w.activateWindow();
    co_return;
}

QCoro::Task<void> WindowManager::focus() {
    QWidget& w = window();
    if (host_) {
        host_->focus();
        co_return;
    }
    w.activateWindow();
    w.setFocus(Qt::ActiveWindowFocusReason);
    co_return;
}

} // namespace quorvia
