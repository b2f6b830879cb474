#include "entry.h"
#include "errors.h"
#include "platform/platform.h"
#include "plugins.h"
#include "ui_dump.h"

#include <QApplication>
#include <QWidget>

#include <iostream>

namespace {

QCoro::Task<void> runEntry(QWidget* window) {
    try {
        co_await quorvia::startApplication(window);
    } catch (const std::exception& error) {
        std::cerr << quorvia::displayForm(error).toStdString() << std::endl;
        QCoreApplication::exit(1);
    }
}

} // namespace

// The application library's entry, called by the executable.
extern "C" Q_DECL_EXPORT int quorvia_app_main(int argc, char** argv) {
    quorvia::platform::prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvia"));
    quorvia::registerPlugins(quorvia::defaultPlugins(), std::cout);
    QWidget window;
    runEntry(&window);
    quorvia::startUiDumpFromEnvironment();
    return QApplication::exec();
}
