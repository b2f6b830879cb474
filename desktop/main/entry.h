#pragma once

#include "window_manager.h"

#include <QCoroTask>

class QWidget;

namespace quorvia {

WindowOptions mainWindowOptions();

// The application's entry: prepares the window through the window manager and puts the
// application frame into it. The window is shown once the window manager reports it ready.
QCoro::Task<void> startApplication(QWidget* window);

} // namespace quorvia
