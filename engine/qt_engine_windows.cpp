// The engine where the executable owns the top-level window: the view is embedded in it, the
// executable reveals it on the first frame, and the application manages it through the engine.
#include "monitor_dpi.h"
#include "qt_engine.h"
#include "quorvia_engine_windows.h"
#include "win32_window_control.h"

#include <QApplication>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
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

constexpr wchar_t kViewHostClass[] = L"QUORVIA_VIEW_HOST";

// The view's place in the executable's window: a plain child window that the executable puts in its
// client area and sizes, and that holds Qt's window of the view as its one child, filling it.
LRESULT CALLBACK viewHostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND view = GetWindow(window, GW_CHILD);
    switch (message) {
    case WM_SIZE:
        if (view) {
            MoveWindow(view, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        }
        return 0;
    case WM_SETFOCUS:
        // The keyboard goes on to Qt, which then treats the view as the active window.
        if (view) {
            SetFocus(view);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1; // the view covers it all
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

HWND createViewHost(QSize size) {
    static const bool registered = [] {
        WNDCLASSW host_class{};
        host_class.lpfnWndProc = viewHostProcedure;
        host_class.hInstance = GetModuleHandleW(nullptr);
        host_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        host_class.lpszClassName = kViewHostClass;
        return RegisterClassW(&host_class) != 0;
    }();
    if (!registered) {
        return nullptr;
    }
    // A message-only parent until the executable puts it in its window.
    return CreateWindowExW(0, kViewHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, size.width(),
                           size.height(), HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The view's native window is made a child of the view host from the start: Qt gives a window with a
// native parent of its own a child's style (no caption, no frame), places it in parent coordinates, and
// still treats the view as a window of its own, so that it becomes Qt's active window when it gets the
// keyboard (shortcuts, default buttons). Re-parenting a top-level window afterwards leaves Qt's geometry
// of it a caption's height off and Qt's active window unset.
void embedInViewHost(QWidget* view) {
    const qreal ratio = view->screen() ? view->screen()->devicePixelRatio() : 1.0;
    if (HWND host = createViewHost(view->size() * ratio)) {
        view->setProperty("_q_embedded_native_parent_handle", QVariant::fromValue(reinterpret_cast<WId>(host)));
    } else {
        std::cerr << "Quorvia: 보기 창을 만들 수 없습니다 (" << GetLastError() << ")" << std::endl;
    }
    view->winId();
}

// Dialogs are centred by Qt on their parent's position, which for a view with a native parent is in its
// parent's coordinates: centre them on the executable's window instead.
class DialogPlacer : public QObject {
public:
    explicit DialogPlacer(QWidget* view) : QObject(view), view_(view) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) {
            return false;
        }
        auto* dialog = static_cast<QWidget*>(watched);
        if (!dialog->isWindow() || dialog == view_ || !dialog->parentWidget() ||
            dialog->parentWidget()->window() != view_ || dialog->property(kPlaced).toBool() ||
            dialog->windowType() == Qt::Popup || dialog->windowType() == Qt::ToolTip) {
            return false;
        }
        const QRect area(view_->mapToGlobal(QPoint(0, 0)), view_->size());
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(area.center());
        dialog->move(frame.topLeft());
        dialog->setProperty(kPlaced, true);
        return false;
    }

private:
    // Once, on the first showing: afterwards the dialog stays where the user put it.
    static constexpr const char* kPlaced = "quorviaPlaced";
    QWidget* view_;
};

HWND viewHostOf(QWidget* view) {
    return GetParent(static_cast<HWND>(nativeWindowOf(view)));
}

} // namespace

void viewDestroyed() { delete QCoreApplication::instance(); }

std::unique_ptr<quorvia::HostWindowControl> prepareView(QuorviaEngine& engine) {
    embedInViewHost(engine.view);
    new FrameWatcher(engine.view, &engine);
    new DialogPlacer(engine.view);
    // The view's top-level window is looked up at each call: the executable embeds the view later.
    return std::make_unique<Win32WindowControl>([view = engine.view]() -> QuorviaNativeWindow {
        return view ? nativeWindowOf(view) : nullptr;
    });
}

extern "C" {

QuorviaNativeWindow QuorviaViewGetNativeWindow(QuorviaViewRef view) {
    // The view host, which the executable puts in its window.
    return viewHostOf(reinterpret_cast<QWidget*>(view));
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
    if (view && !view->isVisible()) {
        view->show();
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
