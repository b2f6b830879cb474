#include "entry.h"
#include "errors.h"
#include "platform/platform.h"
#include "plugins.h"
#include "ui_dump.h"

#include <QApplication>
#include <QWidget>

#include <iostream>

namespace {

QCoro::Task<void> runEntry(QWidget* view) {
    try {
        co_await quorvia::startApplication(view);
    } catch (const std::exception& error) {
        std::cerr << quorvia::displayForm(error).toStdString() << std::endl;
        QCoreApplication::exit(1);
    }
}

} // namespace

// The application library's default entry point, called by the UI engine with the view that the
// application fills. The application takes no command-line arguments.
extern "C" Q_DECL_EXPORT void quorvia_main(QWidget* view, int, const char* const*) {
    quorvia::platform::prepareProcess();
    quorvia::registerPlugins(quorvia::defaultPlugins(), std::cout);
    runEntry(view);
    quorvia::startUiDumpFromEnvironment();
}
