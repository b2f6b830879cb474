#pragma once

#include "window_manager.h"

#include <QCoroTask>

class QWidget;

namespace quorvia {

WindowOptions mainWindowOptions();

// The application's entry: puts the application frame into the view and prepares the window
// that holds it through the window manager, which shows it once ready. `host` controls that window
// where the executable owns it; null where it is Qt's.
QCoro::Task<void> startApplication(QWidget* view, HostWindowControl* host);

} // namespace quorvia
