#include "host_control.h"
#include "monitor_dpi.h"
#include "quorvia_engine.h"
#include "quorvia_plugins.h"
#include "quorvia_shell.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

struct QuorviaPluginRegistrar {
    QuorviaEngine* engine;
    std::string name;
};

struct QuorviaEngine {
    std::string app_library_path;
    std::string entrypoint;
    std::vector<std::string> arguments;
    QuorviaFrameCallback frame_callback = nullptr;
    void* frame_user_data = nullptr;
    std::vector<std::unique_ptr<QuorviaPluginRegistrar>> registrars;
    // Made by the view controller, which owns the engine.
    QPointer<QWidget> view;
};

struct QuorviaViewController {
    std::unique_ptr<QuorviaEngine> engine;
};

namespace {

// The application library's entry point: builds the application inside the view.
using AppEntry = void (*)(QWidget* view, int argc, const char* const* argv);
constexpr char kDefaultEntrypoint[] = "quorvia_main";

void ensureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Qt's own options are not the application's arguments; those go to its entry point.
    static int argc = 1;
    static char name[] = "Quorvia";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvia"));
}

// The window system's handle of a widget (an HWND on Windows).
QuorviaNativeWindow nativeWindowOf(QWidget* widget) {
    return reinterpret_cast<QuorviaNativeWindow>(widget->winId());
}

double pixelRatio(const QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Reports drawn frames of the view to the engine's next-frame callback, once per callback.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* view, QuorviaEngine* engine) : QObject(view), engine_(engine) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && engine_->frame_callback) {
            // After the paint event has been handled, not in the middle of it.
            QTimer::singleShot(0, this, [this] {
                const QuorviaFrameCallback callback = engine_->frame_callback;
                engine_->frame_callback = nullptr;
                if (callback) {
                    callback(engine_->frame_user_data);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QuorviaEngine* engine_;
};

// A hidden widget is not painted by the window system; draw it once into a pixmap instead, so
// that the window can be revealed with a finished first frame.
void drawFrame(QWidget* view) {
    if (view->isVisible()) {
        view->update();
        return;
    }
    view->ensurePolished();
    if (view->layout()) {
        view->layout()->activate();
    }
    QPixmap frame(view->size());
    view->render(&frame);
}

AppEntry loadApp(const QuorviaEngine& engine) {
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
    auto entry = reinterpret_cast<AppEntry>(library.resolve(name.c_str()));
    if (!entry) {
        std::cerr << "Quorvia: 응용 프로그램 라이브러리에 시작 함수 " << name
                  << "이(가) 없습니다: " << path.toStdString() << std::endl;
    }
    return entry;
}

// The native side of window management where the executable owns the top-level window: the
// application finds it in its view's "quorviaHostWindow" property and calls these by name.
class HostWindowControl : public QObject {
    Q_OBJECT
public:
    explicit HostWindowControl(QWidget* view) : QObject(view), view_(view) {}

    Q_INVOKABLE void restore() { hostRestore(window()); }
    Q_INVOKABLE void resize(int width, int height) { hostResize(window(), width, height); }
    Q_INVOKABLE void center() { hostCenter(window()); }
    Q_INVOKABLE void setMinimumSize(int width, int height) { hostSetMinimumSize(window(), width, height); }
    Q_INVOKABLE void setTitle(const QString& title) { hostSetTitle(window(), title.toStdString()); }
    Q_INVOKABLE void show() { hostShow(window()); }
    Q_INVOKABLE void focus() { hostFocus(window()); }

private:
    QuorviaNativeWindow window() const {
        return hostWindowOf(nativeWindowOf(view_));
    }

    QWidget* view_;
};

// Makes Qt treat the view as a child of the executable's window, which the executable has made
// its parent: a child window's style, and shown inside it.
void embedInHost(QWidget* view) {
    QWindow* own = view->windowHandle();
    if (!own || own->parent()) {
        return;
    }
    const auto host = reinterpret_cast<WId>(hostWindowOf(nativeWindowOf(view)));
    if (QWindow* foreign = QWindow::fromWinId(host)) {
        own->setParent(foreign);
        view->show();
    }
}

// The top-level window that the engine lends the executable.
class ShellWindow : public QWidget {
public:
    ShellWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setAttribute(Qt::WA_DeleteOnClose);
    }

    void setDestroyCallback(QuorviaShellDestroyCallback callback, void* user_data) {
        callback_ = callback;
        user_data_ = user_data;
    }

    ~ShellWindow() override { notifyDestroyed(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // The content goes first, while the window still holds it.
        notifyDestroyed();
    }

private:
    void notifyDestroyed() {
        if (const QuorviaShellDestroyCallback callback = std::exchange(callback_, nullptr)) {
            callback(user_data_);
        }
    }

    QuorviaShellDestroyCallback callback_ = nullptr;
    void* user_data_ = nullptr;
};

} // namespace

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
    controller->engine.reset(engine);
    const AppEntry entry = loadApp(*engine);
    if (!entry) {
        return nullptr;
    }
    auto* view = new QWidget;
    view->resize(QSize(width, height) / pixelRatio(view));
    view->setFocusPolicy(Qt::StrongFocus);
    new FrameWatcher(view, engine);
    engine->view = view;
    std::vector<const char*> arguments;
    for (const std::string& argument : engine->arguments) {
        arguments.push_back(argument.c_str());
    }
    entry(view, static_cast<int>(arguments.size()), arguments.data());
    return controller.release();
}

void QuorviaViewControllerDestroy(QuorviaViewControllerRef controller) {
    delete controller->engine->view.data();
    delete controller;
}

QuorviaViewRef QuorviaViewControllerGetView(QuorviaViewControllerRef controller) {
    return reinterpret_cast<QuorviaViewRef>(controller->engine->view.data());
}

QuorviaNativeWindow QuorviaViewGetNativeWindow(QuorviaViewRef view) {
    // The window system's own handle (an HWND on Windows), so that the executable can embed it.
    return nativeWindowOf(reinterpret_cast<QWidget*>(view));
}

bool QuorviaViewControllerHandleTopLevelWindowProc(QuorviaViewControllerRef, QuorviaNativeWindow window,
                                                   uint32_t message, uintptr_t wparam, intptr_t lparam,
                                                   intptr_t* result) {
    // Qt handles the messages of its own windows; the executable's get the window options.
    return hostHandleMessage(window, message, wparam, lparam, result);
}

void QuorviaViewControllerForceRedraw(QuorviaViewControllerRef controller) {
    QPointer<QWidget> view = controller->engine->view;
    // By now the executable has put the view in its window.
    if (view && hostOwnsWindow()) {
        embedInHost(view);
    }
    QTimer::singleShot(0, view, [view] {
        if (view) {
            drawFrame(view);
        }
    });
}

QuorviaPluginRegistrarRef QuorviaEngineGetPluginRegistrar(QuorviaEngineRef engine, const char* plugin_name) {
    engine->registrars.push_back(
        std::make_unique<QuorviaPluginRegistrar>(QuorviaPluginRegistrar{engine, plugin_name}));
    return engine->registrars.back().get();
}

void QuorviaPluginRegistrarAttach(QuorviaPluginRegistrarRef registrar) {
    // Qt carries screen information and URL launching itself, and window management of the
    // windows it owns. A window that the executable owns is managed through HostWindowControl.
    QWidget* view = registrar->engine->view;
    if (registrar->name == QUORVIA_WINDOW_MANAGER_PLUGIN && view && hostOwnsWindow()) {
        view->setProperty("quorviaHostWindow", QVariant::fromValue<QObject*>(new HostWindowControl(view)));
    }
}

void QuorviaEngineSetNextFrameCallback(QuorviaEngineRef engine, QuorviaFrameCallback callback, void* user_data) {
    engine->frame_callback = callback;
    engine->frame_user_data = user_data;
}

void QuorviaEngineReloadSystemFonts(QuorviaEngineRef) {
    // Widgets resolve their fonts again, picking up what the font database now offers.
    for (QWidget* widget : QApplication::allWidgets()) {
        QCoreApplication::postEvent(widget, new QEvent(QEvent::ApplicationFontChange));
    }
}

unsigned QuorviaGetDpiForMonitor(QuorviaMonitor monitor) {
    ensureApplication();
    return monitorDpi(monitor);
}

void QuorviaResyncOutputStreams() {
    // The engine shares the C runtime's streams with the executable; only buffers need flushing.
    std::cout.flush();
    std::cerr.flush();
}

QuorviaMonitor QuorviaShellMonitorFromPoint(int x, int y) {
    ensureApplication();
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    return screen ? screen : QGuiApplication::primaryScreen();
}

QuorviaNativeWindow QuorviaShellCreateWindow(const char* title, int x, int y, int width, int height) {
    ensureApplication();
    auto* window = new ShellWindow;
    window->setWindowTitle(QString::fromUtf8(title));
    const double ratio = pixelRatio(window);
    window->move(QPoint(x, y) / ratio);
    window->resize(QSize(width, height) / ratio);
    return static_cast<QWidget*>(window);
}

void QuorviaShellSetDestroyCallback(QuorviaNativeWindow window, QuorviaShellDestroyCallback callback,
                                    void* user_data) {
    static_cast<ShellWindow*>(static_cast<QWidget*>(window))->setDestroyCallback(callback, user_data);
}

void QuorviaShellDestroyWindow(QuorviaNativeWindow window) {
    delete static_cast<QWidget*>(window);
}

void QuorviaShellGetClientSize(QuorviaNativeWindow window, int* width, int* height) {
    auto* widget = static_cast<QWidget*>(window);
    const QSize size = widget->size() * pixelRatio(widget);
    *width = size.width();
    *height = size.height();
}

void QuorviaShellSetContent(QuorviaNativeWindow window, QuorviaNativeWindow child) {
    auto* widget = static_cast<QWidget*>(window);
    QWidget* content = QWidget::find(reinterpret_cast<WId>(child));
    if (!content) {
        return;
    }
    widget->layout()->addWidget(content);
    content->setFocus();
}

bool QuorviaShellShowWindow(QuorviaNativeWindow window) {
    auto* widget = static_cast<QWidget*>(window);
    widget->showNormal();
    return widget->isVisible();
}

int QuorviaShellRun() {
    ensureApplication();
    return QApplication::exec();
}

void QuorviaShellQuit(int code) {
    QCoreApplication::exit(code);
}

} // extern "C"

#include "qt_engine.moc"
