#include "win32_window.h"

#include "quorvia_shell.h"

namespace {

int Scale(unsigned int logical, double scale) {
    return static_cast<int>(logical * scale);
}

} // namespace

// Hands the window system's reports to the window objects.
class WindowSystem {
public:
    // The end of the window, reported like WM_DESTROY.
    static void Destroyed(void* window) {
        auto* that = static_cast<Win32Window*>(window);
        that->HandleMessage(that->handle_, WM_DESTROY, 0, 0);
    }
};

Win32Window::Win32Window() = default;

Win32Window::~Win32Window() {
    Close();
}

bool Win32Window::Open(const std::string& title, const Point& origin, const Size& size) {
    Close();
    const QuorviaMonitor monitor =
        QuorviaShellMonitorFromPoint(static_cast<int>(origin.x), static_cast<int>(origin.y));
    const double scale = QuorviaGetDpiForMonitor(monitor) / 96.0;
    handle_ = QuorviaShellCreateWindow(title.c_str(), Scale(origin.x, scale), Scale(origin.y, scale),
                                       Scale(size.width, scale), Scale(size.height, scale));
    if (!handle_) {
        return false;
    }
    QuorviaShellSetDestroyCallback(handle_, WindowSystem::Destroyed, this);
    return OnOpened();
}

bool Win32Window::Reveal() {
    return handle_ && QuorviaShellShowWindow(handle_);
}

void Win32Window::Close() {
    OnClosing();
    if (HWND window = handle_) {
        handle_ = nullptr;
        QuorviaShellSetDestroyCallback(window, nullptr, nullptr);
        QuorviaShellDestroyWindow(window);
    }
}

void Win32Window::SetContent(HWND content) {
    content_ = content;
    QuorviaShellSetContent(handle_, content);
}

RECT Win32Window::ClientArea() {
    int width = 0;
    int height = 0;
    if (handle_) {
        QuorviaShellGetClientSize(handle_, &width, &height);
    }
    return RECT{0, 0, width, height};
}

LRESULT Win32Window::HandleMessage(HWND, UINT message, WPARAM, LPARAM) noexcept {
    if (message == WM_DESTROY) {
        handle_ = nullptr;
        OnClosing();
        if (quit_on_destroy_) {
            QuorviaShellQuit(0);
        }
    }
    // Sizing, activation and the rest are the window system's own.
    return 0;
}

bool Win32Window::OnOpened() {
    return true;
}

void Win32Window::OnClosing() {}
