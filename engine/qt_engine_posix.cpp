#include "qt_engine.h"

// Here the view is itself the top-level window, a Qt window, which the application manages through Qt.
std::unique_ptr<quorvia::HostWindowControl> prepareView(QuorviaEngine&) {
    return nullptr;
}

void viewDestroyed() {}
