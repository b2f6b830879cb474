#include "entry.h"

#include "button_keys.h"
#include "close_guard.h"
#include "quorvia_app.h"
#include "shell/window_layout.h"

#include <QGuiApplication>
#include <QScreen>

#include <QVBoxLayout>

#include <memory>

namespace quorvia {

WindowOptions mainWindowOptions() {
    WindowOptions options{QSize(1280, 800), true, std::nullopt, false, QSize(900, 600), QStringLiteral("Quorvia")};
    // Where the window was left, while a screen still shows its title bar; else centred anew.
    const WindowLayout saved = WindowLayout::readBlocking();
    if (saved.window) {
        const QRect titleBar(saved.window->topLeft(), QSize(saved.window->width(), 40));
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->availableGeometry().intersects(titleBar)) {
                options.geometry = QRect(saved.window->topLeft(), saved.window->size().expandedTo(options.minimumSize));
                break;
            }
        }
    }
    options.maximized = saved.maximized;
    return options;
}

QCoro::Task<void> startApplication(QWidget* view, HostWindowControl* host) {
    auto manager = std::make_shared<WindowManager>(view, host);
    co_await manager->ensureInitialized();
    // Not awaited: the first frame is built while the window manager waits for the window.
    manager->waitUntilReadyToShow(mainWindowOptions(), [manager]() -> QCoro::Task<void> {
        co_await manager->show();
        co_await manager->focus();
    });
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QuorviaApp(view));
    new CloseGuard(view->window(), host);
    new ButtonKeys(view);
}

} // namespace quorvia
