#include "async.h"
#include "entry.h"
#include "errors.h"
#include "host_window_control.h"
#include "platform/platform.h"
#include "plugins.h"
#include "ui_dump.h"

#include <QApplication>
#include <QWidget>

#include <iostream>
#include <type_traits>

namespace {

QCoro::Task<void> runEntry(QWidget* view, quorvia::HostWindowControl* host) {
    try {
        co_await quorvia::startApplication(view, host);
    } catch (const std::exception& error) {
        std::cerr << quorvia::displayForm(error).toStdString() << std::endl;
        QCoreApplication::exit(1);
    }
}

} // namespace

// The application library's default entry point, called by the UI engine with the view that the
// application fills and the control of the executable's window (null where Qt owns the window).
// The application takes no command-line arguments.
extern "C" Q_DECL_EXPORT void quorvia_main(QWidget* view, quorvia::HostWindowControl* host, int,
                                           const char* const*) {
    quorvia::platform::prepareProcess();
    // Our worker pool's threads end with the application object, before the process does: none may
    // be left to the end of the process (on Windows, to the loader's detaching of the DLLs).
    qAddPostRoutine([] { quorvia::workerPool()->waitForDone(); });
    quorvia::registerPlugins(quorvia::defaultPlugins(), std::cout);
    runEntry(view, host);
    quorvia::startUiDumpFromEnvironment();
}
static_assert(std::is_same_v<decltype(&quorvia_main), QuorviaAppEntry>, "the engine calls it as a QuorviaAppEntry");
