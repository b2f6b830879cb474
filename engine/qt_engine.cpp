/*
 * Implements the common part of the engine's C interface: it starts Qt, loads the application
 * library at run time and lets its entry function fill a new view. QuorviaEngineCreate only copies
 * the project's settings; QuorviaViewControllerCreate does the loading and the per-platform
 * preparation before it calls the application. The controller owns the engine from then on, so
 * destroying it ends the view, the host control and the engine together.
 */
#include "qt_engine.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QScreen>

#include <iostream>

namespace {

constexpr char kDefaultEntrypoint[] = "quorvia_main";

double pixelRatio(const QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

QuorviaAppEntry loadApp(const QuorviaEngine& engine) {
    // A relative library path starts at the executable's folder, not the current directory;
    // QDir::filePath leaves an absolute one as it is.
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QDir::fromNativeSeparators(QString::fromStdString(engine.app_library_path)));
    // Stays loaded for the life of the process: its widgets and threads outlive any unload point.
    // Destroying a QLibrary never unloads; the hint also keeps other handles from unloading it.
    QLibrary library(path);
    library.setLoadHints(library.loadHints() | QLibrary::PreventUnloadHint);
    if (!library.load()) {
        std::cerr << "Quorvia: 응용 프로그램 라이브러리를 불러올 수 없습니다: " << library.errorString().toStdString()
                  << std::endl;
        return nullptr;
    }
    const std::string name = engine.entrypoint.empty() ? kDefaultEntrypoint : engine.entrypoint;
    auto entry = reinterpret_cast<QuorviaAppEntry>(library.resolve(name.c_str()));
    if (!entry) {
        std::cerr << "Quorvia: 응용 프로그램 라이브러리에 시작 함수 " << name
                  << "이(가) 없습니다: " << path.toStdString() << std::endl;
    }
    return entry;
}

} // namespace

void ensureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Qt's own options are not the application's arguments; those go to its entry point.
    static int argc = 1;
    static char name[] = "Quorvia";
    // QApplication keeps using argc and argv after its constructor, so both need static storage.
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvia"));
}

extern "C" {

QuorviaEngineRef QuorviaEngineCreate(const QuorviaEngineProject* project) {
    ensureApplication();
    auto engine = std::make_unique<QuorviaEngine>();
    engine->app_library_path = project->app_library_path ? project->app_library_path : "";
    engine->entrypoint = project->entrypoint ? project->entrypoint : "";
    for (int i = 0; i < project->entrypoint_argc; ++i) {
        engine->arguments.emplace_back(project->entrypoint_argv[i]);
    }
    return engine.release();
}

QuorviaViewControllerRef QuorviaViewControllerCreate(int width, int height, QuorviaEngineRef engine) {
    auto controller = std::make_unique<QuorviaViewController>();
    // Owned before anything can fail, so the early return below frees the engine too.
    controller->engine.reset(engine);
    const QuorviaAppEntry entry = loadApp(*engine);
    if (!entry) {
        return nullptr;
    }
    auto* view = new QWidget;
    // Physical to Qt's logical pixels: 1920 x 1080 at a ratio of 1.5 becomes 1280 x 720.
    view->resize(QSize(width, height) / pixelRatio(view));
    view->setFocusPolicy(Qt::StrongFocus);
    // Set first, because prepareView takes the view from the engine.
    engine->view = view;
    engine->host = prepareView(*engine);
    // This pointer array lives only for the entry call; the strings it points to live as long as
    // the engine.
    std::vector<const char*> arguments;
    for (const std::string& argument : engine->arguments) {
        arguments.push_back(argument.c_str());
    }
    entry(view, engine->host.get(), static_cast<int>(arguments.size()), arguments.data());
    return controller.release();
}

void QuorviaViewControllerDestroy(QuorviaViewControllerRef controller) {
    // The view first: the application may use the host control until its widgets are gone.
    delete controller->engine->view.data();
    delete controller;
    viewDestroyed();
}

QuorviaViewRef QuorviaViewControllerGetView(QuorviaViewControllerRef controller) {
    return reinterpret_cast<QuorviaViewRef>(controller->engine->view.data());
}

int QuorviaEngineRun(QuorviaEngineRef) {
    ensureApplication();
    return QApplication::exec();
}

} // extern "C"
