#include "monitor_dpi.h"

#include <QGuiApplication>
#include <QScreen>

// Here the monitor is the engine's own screen object (see QuorviaShellMonitorFromPoint).
unsigned monitorDpi(QuorviaMonitor monitor) {
    auto* screen = static_cast<QScreen*>(monitor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? static_cast<unsigned>(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio())) : 96;
}
