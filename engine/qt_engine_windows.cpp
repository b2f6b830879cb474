// The engine where the executable owns the top-level window: the view is embedded in it, the
// executable reveals it on the first frame, and the application manages it through the engine.
#include "monitor_dpi.h"
#include "qt_engine.h"
#include "quorvia_engine_windows.h"
#include "win32_window_control.h"

#include <QApplication>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <iostream>

#include <windows.h>

namespace {

// The window system's handle of a widget.
QuorviaNativeWindow nativeWindowOf(QWidget* widget) {
    return reinterpret_cast<QuorviaNativeWindow>(widget->winId());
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

// Makes Qt treat the view as a child of the executable's window, which the executable has made
// its parent: a child window's style, and shown inside it.
void embedInHost(QWidget* view) {
    QWindow* own = view->windowHandle();
    if (!own || own->parent()) {
        return;
    }
    const auto host = reinterpret_cast<WId>(GetAncestor(static_cast<HWND>(nativeWindowOf(view)), GA_ROOT));
    if (QWindow* foreign = QWindow::fromWinId(host)) {
        own->setParent(foreign);
        view->show();
    }
}

} // namespace

void viewDestroyed() { delete QCoreApplication::instance(); }

std::unique_ptr<quorvia::HostWindowControl> prepareView(QuorviaEngine& engine) {
    new FrameWatcher(engine.view, &engine);
    // The view's top-level window is looked up at each call: the executable embeds the view later.
    return std::make_unique<Win32WindowControl>([view = engine.view]() -> QuorviaNativeWindow {
        return view ? nativeWindowOf(view) : nullptr;
    });
}

extern "C" {

QuorviaNativeWindow QuorviaViewGetNativeWindow(QuorviaViewRef view) {
    // The window system's own handle, so that the executable can embed it.
    return nativeWindowOf(reinterpret_cast<QWidget*>(view));
}

bool QuorviaViewControllerHandleTopLevelWindowProc(QuorviaViewControllerRef, QuorviaNativeWindow window,
                                                   uint32_t message, uintptr_t wparam, intptr_t lparam,
                                                   intptr_t* result) {
    // Qt handles the messages of its own windows; the executable's get the window options.
    return Win32WindowControl::handleMessage(window, message, wparam, lparam, result);
}

void QuorviaViewControllerForceRedraw(QuorviaViewControllerRef controller) {
    QPointer<QWidget> view = controller->engine->view;
    // By now the executable has put the view in its window.
    if (view) {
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

void QuorviaPluginRegistrarAttach(QuorviaPluginRegistrarRef) {
    // Qt carries screen information and URL launching itself; window management of the executable's
    // window is the control that the application got at its entry point.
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

} // extern "C"
