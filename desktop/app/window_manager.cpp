#include "window_manager.h"

#include "errors.h"

#include <QCoroTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace quorvia {

namespace {

// Calls the host control by name; a missing method is a mismatch with the engine, not a no-op.
template <typename... Args>
void call(QObject* host, const char* method, Args... arguments) {
    if (!QMetaObject::invokeMethod(host, method, arguments...)) {
        throw StateError(QStringLiteral("창 관리 기능을 호출할 수 없습니다: ") + QLatin1String(method));
    }
}

// The options on a window that the engine controls for the executable.
void applyTo(QObject* host, const WindowOptions& options) {
    call(host, "restore");
    if (options.size.isValid()) {
        call(host, "resize", Q_ARG(int, options.size.width()), Q_ARG(int, options.size.height()));
    }
    if (options.center) {
        call(host, "center");
    }
    if (options.minimumSize.isValid()) {
        call(host, "setMinimumSize", Q_ARG(int, options.minimumSize.width()),
             Q_ARG(int, options.minimumSize.height()));
    }
    if (!options.title.isNull()) {
        call(host, "setTitle", Q_ARG(QString, options.title));
    }
}

// The options on a top-level window of Qt's own.
void applyTo(QWidget& w, const WindowOptions& options) {
    w.winId();
    w.setWindowState(w.windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    if (options.size.isValid()) {
        w.resize(options.size);
    }
    if (options.center) {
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
}

} // namespace

QWidget& WindowManager::window() {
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
    turn.start(0);
    co_await turn;
    QWidget& w = window();
    if (QObject* host = nativeHost()) {
        applyTo(host, options);
    } else {
        applyTo(w, options);
    }
    if (callback) {
        co_await callback();
    }
}

QObject* WindowManager::nativeHost() const {
    return view_ ? view_->property("quorviaHostWindow").value<QObject*>() : nullptr;
}

QCoro::Task<void> WindowManager::show() {
    QWidget& w = window();
    if (QObject* host = nativeHost()) {
        call(host, "show");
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
    if (QObject* host = nativeHost()) {
        call(host, "focus");
        co_return;
    }
    w.activateWindow();
    w.setFocus(Qt::ActiveWindowFocusReason);
    co_return;
}

} // namespace quorvia
