#include "host_window.h"

#include "native_plugins.h"
#include "quorvia_engine_windows.h"

HostWindow::HostWindow(const EngineProject& project) : project_(project) {}

HostWindow::~HostWindow() {
    view_controller_.reset();
}

bool HostWindow::OnOpened() {
    if (!Win32Window::OnOpened()) {
        return false;
    }
    const RECT frame = ClientArea();
    view_controller_.reset();
    view_controller_ =
        std::make_unique<ViewController>(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!view_controller_->engine() || !view_controller_->view()) {
        return false;
    }
    RegisterNativePlugins(view_controller_->engine());
    SetContent(static_cast<HWND>(QuorviaViewGetNativeWindow(view_controller_->view())));
    // Hidden until the engine has something to show.
    QuorviaEngineSetNextFrameCallback(
        view_controller_->engine(), [](void* window) { static_cast<HostWindow*>(window)->Reveal(); }, this);
    // The first frame may have been drawn before the callback was set.
    QuorviaViewControllerForceRedraw(view_controller_->controller());
    return true;
}

void HostWindow::OnClosing() {
    view_controller_.reset();
    Win32Window::OnClosing();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    intptr_t result = 0;
    if (view_controller_ && QuorviaViewControllerHandleTopLevelWindowProc(view_controller_->controller(), window,
                                                                          message, wparam, lparam, &result)) {
        return static_cast<LRESULT>(result);
    }
    if (message == WM_FONTCHANGE && view_controller_) {
        QuorviaEngineReloadSystemFonts(view_controller_->engine());
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
