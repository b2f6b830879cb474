#include "win32_window.h"

#include "quorvia_engine_windows.h"
#include "utils.h"

namespace {

constexpr const wchar_t kWindowClassName[] = L"QUORVIA_HOST_WINDOW";

int g_live_windows = 0;

int Scale(unsigned int logical, double scale) {
    return static_cast<int>(logical * scale);
}

// Per-monitor DPI scaling of the title bar and frame, where this Windows has it.
void EnableNonClientScaling(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(window);
    }
    FreeLibrary(user32);
}

} // namespace

// The window class, registered on first use and unregistered when the last window has gone, and
// the window procedure that hands messages to the window objects.
class WindowSystem {
public:
    static const wchar_t* ClassName() {
        if (!registered_) {
            WNDCLASSW window_class{};
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.lpfnWndProc = WindowProcedure;
            window_class.cbClsExtra = 0;
            window_class.cbWndExtra = 0;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(101));
            window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
            window_class.hbrBackground = nullptr;
            window_class.lpszMenuName = nullptr;
            window_class.lpszClassName = kWindowClassName;
            RegisterClassW(&window_class);
            registered_ = true;
        }
        return kWindowClassName;
    }

    static void ReleaseClassIfUnused() {
        if (g_live_windows == 0) {
            UnregisterClassW(kWindowClassName, nullptr);
            registered_ = false;
        }
    }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            EnableNonClientScaling(window);
            static_cast<Win32Window*>(create->lpCreateParams)->handle_ = window;
            return DefWindowProcW(window, message, wparam, lparam);
        }
        if (auto* that = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            return that->HandleMessage(window, message, wparam, lparam);
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

private:
    static inline bool registered_ = false;
};

Win32Window::Win32Window() {
    ++g_live_windows;
}

Win32Window::~Win32Window() {
    --g_live_windows;
    Close();
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size) {
    Close();
    const wchar_t* window_class = WindowSystem::ClassName();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = QuorviaGetDpiForMonitor(monitor) / 96.0;

    HWND window = CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) {
        return false;
    }
    ApplyTitleBarTheme(window);
    return OnOpened();
}

bool Win32Window::Reveal() {
    return ShowWindow(handle_, SW_SHOWNORMAL);
}

void Win32Window::Close() {
    OnClosing();
    if (handle_) {
        DestroyWindow(handle_);
        handle_ = nullptr;
    }
    WindowSystem::ReleaseClassIfUnused();
}

void Win32Window::SetContent(HWND content) {
    content_ = content;
    SetParent(content, handle_);
    const RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content_);
}

RECT Win32Window::ClientArea() {
    RECT frame{};
    GetClientRect(handle_, &frame);
    return frame;
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        handle_ = nullptr;
        OnClosing();
        WindowSystem::ReleaseClassIfUnused();
        if (quit_on_destroy_) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_SIZE:
        if (content_) {
            const RECT frame = ClientArea();
            MoveWindow(content_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (content_) {
            SetFocus(content_);
        }
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(handle_);
        return 0;
    default:
        return DefWindowProcW(handle_, message, wparam, lparam);
    }
}

bool Win32Window::OnOpened() {
    return true;
}

void Win32Window::OnClosing() {}
