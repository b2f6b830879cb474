#pragma once

#include "host_window_control.h"

#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvia {

// Options applied once the native window is ready, in logical pixels.
struct WindowOptions {
    QSize size;
    bool center = false;
    // The window's place and size of the last run, instead of `size` and centring.
    std::optional<QRect> geometry;
    bool maximized = false;
    QSize minimumSize;
    QString title;
};

// Prepares and reveals the top-level window that holds the application's view: through `host` where
// the executable owns that window (it must outlive the view), else Qt's own top-level window.
class WindowManager {
public:
    explicit WindowManager(QWidget* view, HostWindowControl* host = nullptr) : view_(view), host_(host) {}

    QCoro::Task<void> ensureInitialized();
    // Waits for the native window, brings it into the normal state, applies the options in the
    // order size, centring, minimum size, title, then runs the callback.
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<void>()> callback);
    // Restores a minimised window and shows it active.
    QCoro::Task<void> show();
    QCoro::Task<void> focus();

private:
    QWidget& window();
    QPointer<QWidget> view_;
    HostWindowControl* host_;
};

} // namespace quorvia
