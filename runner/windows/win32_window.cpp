#include "win32_window.h"

#include <dwmapi.h>

#include "quorvia_engine.h"

namespace {

constexpr const wchar_t kWindowClassName[] = L"QUORVIA_HOST_WINDOW";
constexpr DWORD kUseImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDKs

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

// Registers the window class on first use and forgets it when the last window has gone.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& Instance() {
        static WindowClassRegistrar instance;
        return instance;
    }

    const wchar_t* ClassName() {
        if (!registered_) {
            WNDCLASSW window_class{};
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.lpfnWndProc = Win32Window::WindowProcedure;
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

    void Unregister() {
        UnregisterClassW(kWindowClassName, nullptr);
        registered_ = false;
    }

private:
    bool registered_ = false;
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
    const wchar_t* window_class = WindowClassRegistrar::Instance().ClassName();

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
    ReleaseClassIfUnused();
}

void Win32Window::ReleaseClassIfUnused() {
    if (g_live_windows == 0) {
        WindowClassRegistrar::Instance().Unregister();
    }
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

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        EnableNonClientScaling(window);
        static_cast<Win32Window*>(create->lpCreateParams)->handle_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (Win32Window* that = FromHandle(window)) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Win32Window* Win32Window::FromHandle(HWND window) noexcept {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        handle_ = nullptr;
        OnClosing();
        ReleaseClassIfUnused();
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

std::optional<bool> TitleBarDarkMode() {
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return light == 0;
}

void ApplyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = TitleBarDarkMode();
    if (!dark) {
        return;
    }
    const BOOL value = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof(value));
}
