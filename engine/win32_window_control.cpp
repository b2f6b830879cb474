/*
 * Carries out the application's window requests with Win32 calls on the top-level window around
 * the view, which is looked up for each request. Later sizing and closing are governed by
 * handleMessage, which must be given the window's messages. It has no control object to ask, so
 * setMinimumSize leaves its values as properties of the window, while onCloseRequest and close
 * leave theirs in process-wide state.
 */
#include "win32_window_control.h"

#include <windows.h>

namespace {

constexpr wchar_t kMinimumWidth[] = L"QuorviaMinimumWidth";
constexpr wchar_t kMinimumHeight[] = L"QuorviaMinimumHeight";

HWND Handle(QuorviaNativeWindow window) {
    return static_cast<HWND>(window);
}

double Scale(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi ? dpi / 96.0 : 1.0;
}

// Drops the fraction: 801 at 120 DPI (scale 1.25) gives 1001.
int Scaled(int logical, double scale) {
    return static_cast<int>(logical * scale);
}

} // namespace

QuorviaNativeWindow Win32WindowControl::window() const {
    return GetAncestor(Handle(inside_()), GA_ROOT);
}

void Win32WindowControl::restore() {
    HWND handle = Handle(window());
    if (IsIconic(handle) || IsZoomed(handle)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(handle, &placement);
        // SW_RESTORE would make a hidden window visible, so a hidden one gets SW_HIDE.
        placement.showCmd = IsWindowVisible(handle) ? SW_RESTORE : SW_HIDE;
        placement.flags = 0;
        SetWindowPlacement(handle, &placement);
    }
}

void Win32WindowControl::resize(int width, int height) {
    HWND handle = Handle(window());
    const double scale = Scale(handle);
    SetWindowPos(handle, nullptr, 0, 0, Scaled(width, scale), Scaled(height, scale),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowControl::center() {
    HWND handle = Handle(window());
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    RECT frame{};
    GetWindowRect(handle, &frame);
    const RECT& work = monitor.rcWork;
    // The work area's origin is added because a monitor need not start at 0: a work area from 1920
    // to 3840 and a frame 1280 wide give x = 1920 + (1920 - 1280) / 2 = 2240.
    const int x = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(handle, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowControl::setMinimumSize(int width, int height) {
    HWND handle = Handle(window());
    // Kept in logical pixels and scaled when the limit is asked for, so the minimum follows the
    // window to a monitor with another DPI.
    SetPropW(handle, kMinimumWidth, reinterpret_cast<HANDLE>(static_cast<intptr_t>(width)));
    SetPropW(handle, kMinimumHeight, reinterpret_cast<HANDLE>(static_cast<intptr_t>(height)));
    // A window already smaller grows to the minimum now, not at the next sizing.
    RECT frame{};
    GetWindowRect(handle, &frame);
    const double scale = Scale(handle);
    const int current_width = frame.right - frame.left;
    const int current_height = frame.bottom - frame.top;
    const int minimum_width = Scaled(width, scale);
    const int minimum_height = Scaled(height, scale);
    if (current_width < minimum_width || current_height < minimum_height) {
        // Only a side that is too small changes: at 96 DPI with a minimum of 800 x 600, a 700 x
        // 900 frame becomes 800 x 900.
        SetWindowPos(handle, nullptr, 0, 0, current_width < minimum_width ? minimum_width : current_width,
                     current_height < minimum_height ? minimum_height : current_height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32WindowControl::setTitle(const std::string& utf8) {
    // The first call measures, the second converts; the explicit byte length leaves out the
    // terminator, which c_str() supplies.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    SetWindowTextW(Handle(window()), wide.c_str());
}

void Win32WindowControl::show() {
    HWND handle = Handle(window());
    ShowWindow(handle, IsIconic(handle) ? SW_RESTORE : SW_SHOW);
}

void Win32WindowControl::focus() {
    HWND handle = Handle(window());
    SetForegroundWindow(handle);
    SetActiveWindow(handle);
}

namespace {

// One top-level window per process holds the application.
std::function<bool()>& closeRequest() {
    static std::function<bool()> request;
    return request;
}
bool closingAsked = false;

} // namespace

void Win32WindowControl::onCloseRequest(std::function<bool()> request) { closeRequest() = std::move(request); }

void Win32WindowControl::close() {
    // Set before the message is posted, so that handleMessage skips the question; it stays set for
    // later closes.
    closingAsked = true;
    PostMessageW(Handle(window()), WM_CLOSE, 0, 0);
}

bool Win32WindowControl::handleMessage(QuorviaNativeWindow top, uint32_t message, uintptr_t, intptr_t lparam,
                                       intptr_t* result) {
    HWND handle = Handle(top);
    // Only a false answer swallows WM_CLOSE; without a registered request, or after close(), the
    // message is reported as unhandled.
    if (message == WM_CLOSE && !closingAsked && closeRequest() && !closeRequest()()) {
        *result = 0;
        return true;
    }
    if (message == WM_NCDESTROY) {
        // Window properties must be removed before their window is gone; false leaves the rest of
        // the message's handling to the caller.
        RemovePropW(handle, kMinimumWidth);
        RemovePropW(handle, kMinimumHeight);
        return false;
    }
    if (message != WM_GETMINMAXINFO) {
        return false;
    }
    const auto width = reinterpret_cast<intptr_t>(GetPropW(handle, kMinimumWidth));
    const auto height = reinterpret_cast<intptr_t>(GetPropW(handle, kMinimumHeight));
    // A missing property reads as null, so two zeros mean that no minimum applies and the limits
    // stay untouched.
    if (width == 0 && height == 0) {
        return false;
    }
    const double scale = Scale(handle);
    auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
    limits->ptMinTrackSize.x = Scaled(static_cast<int>(width), scale);
    limits->ptMinTrackSize.y = Scaled(static_cast<int>(height), scale);
    *result = 0;
    return true;
}
