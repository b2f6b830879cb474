#include "entry.h"

#include "button_keys.h"
#include "close_guard.h"
#include "quorvia_app.h"

#include <QVBoxLayout>

#include <memory>

namespace quorvia {

WindowOptions mainWindowOptions() {
    return {QSize(1280, 800), true, QSize(900, 600), QStringLiteral("Quorvia")};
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
