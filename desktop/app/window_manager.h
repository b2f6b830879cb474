#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace quorvia {

// Options applied once the native window is ready, in logical pixels.
struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    QString title;
};

// Prepares and reveals the top-level window that holds the application's view.
class WindowManager {
public:
    explicit WindowManager(QWidget* view) : view_(view) {}

    QCoro::Task<void> ensureInitialized();
    // Waits for the native window, brings it into the normal state, applies the options in the
    // order size, centring, minimum size, title, then runs the callback.
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<void>()> callback);
    // Restores a minimised window and shows it active.
    QCoro::Task<void> show();
    QCoro::Task<void> focus();

private:
    QWidget& window();
    // The engine's control of a top-level window that Qt does not own (on Windows the executable's),
    // or none when the view's own top-level window is the application's window.
    QObject* nativeHost() const;
    QPointer<QWidget> view_;
};

} // namespace quorvia
