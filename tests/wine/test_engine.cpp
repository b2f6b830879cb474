// A stand-in UI engine for checking the Windows executable: a plain child window that "draws"
// its first frame on a timer, and a log of every call the executable makes
// (QUORVIA_TEST_ENGINE_LOG). QUORVIA_TEST_ENGINE_REFUSE makes it refuse the view controller.
// After the first frame it closes the top-level window, so that every run ends by itself.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "monitor_dpi.h"
#include "quorvia_engine_windows.h"
#include "win32_window_control.h"

// The state of one engine. A frame callback waits here until DrawFrame takes it, and the
// registrars handed out are kept so that QuorviaViewControllerDestroy can delete them.
struct QuorviaEngine {
    QuorviaFrameCallback frame_callback = nullptr;
    void* frame_user_data = nullptr;
    QuorviaPluginRegistrar* registrars[8] = {};
    int registrar_count = 0;
};

struct QuorviaPluginRegistrar {
    std::string name;
};

struct QuorviaViewController {
    // Owned by the controller from creation on: destroying the controller deletes the engine too.
    QuorviaEngine* engine = nullptr;
    HWND view = nullptr;
};

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr wchar_t kViewClass[] = L"QUORVIA_TEST_VIEW";

// The file is opened for appending and closed again for each line, so lines already logged survive
// however the process ends. Without the variable nothing is written.
void Log(const std::string& line) {
    char path[MAX_PATH];
    if (GetEnvironmentVariableA("QUORVIA_TEST_ENGINE_LOG", path, MAX_PATH) == 0) {
        return;
    }
    if (FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string Text(const char* text) {
    return text ? text : "(null)";
}

// A timer message brings only the window handle, so DrawFrame finds the engine through this. Set
// on creation, null again after the destroy.
QuorviaViewController* g_controller = nullptr;

// Logs left, top, width and height, not the right and bottom edges: {100, 80, 1100, 780} becomes
// "100 80 1000 700".
void LogRect(const char* what, const RECT& r) {
    char line[160];
    std::snprintf(line, sizeof(line), "%s %ld %ld %ld %ld", what, r.left, r.top, r.right - r.left, r.bottom - r.top);
    Log(line);
}

// How the shown window treats the window system's messages, seen from its view.
void CheckWindowMessages(HWND top, HWND view) {
    Log(std::string("focus on view=") + (GetFocus() == view ? "1" : "0"));
    // Moved to a monitor of another DPI: the window takes the suggested rectangle.
    RECT suggested{100, 80, 100 + 1000, 80 + 700};
    // 144 on both axes is 150% of the usual 96. SendMessageW returns only after the window has
    // handled the message, so the rectangle read next is already the outcome.
    SendMessageW(top, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(top, &frame);
    LogRect("after dpi change window=", frame);
    // Resized: the view fills the client area again.
    SetWindowPos(top, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(top, &client);
    LogRect("client=", client);
    RECT placed{};
    GetWindowRect(view, &placed);
    // GetWindowRect answers in screen coordinates. Mapping both corners into the client area of
    // the top window makes this line comparable with the "client=" line: equal when the view fills
    // it.
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&placed), 2);
    LogRect("view=", placed);
    SendMessageW(top, WM_FONTCHANGE, 0, 0);

    // The application's window options, through the control that the engine hands it for this window.
    Win32WindowControl control([view]() -> QuorviaNativeWindow { return view; });
    quorvia::HostWindowControl& host = control;
    host.restore();
    host.resize(1280, 800);
    host.center();
    host.setMinimumSize(900, 600);
    host.setTitle("Quorvia \xEC\xB0\xBD"); // "Quorvia 창"
    host.show();
    host.focus();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
    // Logged beside the window's own rectangle, so that centering can be judged whatever the size
    // of the screen.
    LogRect("work area=", monitor.rcWork);
    GetWindowRect(top, &frame);
    LogRect("options window=", frame);
    wchar_t title[64] = {};
    GetWindowTextW(top, title, 64);
    char utf8[128] = {};
    // The length of -1 converts up to and including the terminating null, so the result can be
    // appended as a C string.
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof(utf8), nullptr, nullptr);
    Log(std::string("title=") + utf8);
    // Sized below the minimum: held at the minimum.
    SetWindowPos(top, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(top, &frame);
    LogRect("shrunk window=", frame);
}

void DrawFrame(HWND view) {
    // A window timer repeats until it is killed. Stopping it first gives one frame for each redraw
    // request.
    KillTimer(view, kFrameTimer);
    HWND top = GetAncestor(view, GA_ROOT);
    RECT frame{};
    GetWindowRect(top, &frame);
    char line[160];
    std::snprintf(line, sizeof(line), "frame visible=%d window=%ld %ld %ld %ld", IsWindowVisible(top) ? 1 : 0,
                  frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    Log(line);
    QuorviaEngine* engine = g_controller ? g_controller->engine : nullptr;
    if (engine && engine->frame_callback) {
        QuorviaFrameCallback callback = engine->frame_callback;
        // Cleared before the call, not after: the callback runs once, and one that it registers
        // while running stays in place for the next frame.
        engine->frame_callback = nullptr;
        callback(engine->frame_user_data);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(top, &placement);
        std::snprintf(line, sizeof(line), "revealed visible=%d show=%u", IsWindowVisible(top) ? 1 : 0,
                      placement.showCmd);
        Log(line);
        CheckWindowMessages(top, view);
    }
    // Posted, not sent, so this timer handler returns before the window begins to close and
    // destroy its view. It happens without a frame callback too.
    PostMessageW(top, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == kFrameTimer) {
        DrawFrame(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

extern "C" {

QuorviaEngineRef QuorviaEngineCreate(const QuorviaEngineProject* project) {
    Log("project " + Text(project->assets_path) + "|" + Text(project->icu_data_path) + "|" +
        Text(project->app_library_path) + "|" + Text(project->entrypoint));
    for (int i = 0; i < project->entrypoint_argc; ++i) {
        Log("arg " + Text(project->entrypoint_argv[i]));
    }
    return new QuorviaEngine;
}

QuorviaViewControllerRef QuorviaViewControllerCreate(int width, int height, QuorviaEngineRef engine) {
    Log("controller " + std::to_string(width) + " " + std::to_string(height));
    // With no buffer the call returns the size needed, terminator included, so setting the
    // variable to any value refuses.
    if (GetEnvironmentVariableA("QUORVIA_TEST_ENGINE_REFUSE", nullptr, 0) != 0) {
        // The engine was handed over with the call, so a refusal must release it; the caller may
        // not use it afterwards.
        delete engine;
        return nullptr;
    }
    WNDCLASSW view_class{};
    view_class.lpfnWndProc = ViewProcedure;
    view_class.hInstance = GetModuleHandleW(nullptr);
    view_class.lpszClassName = kViewClass;
    RegisterClassW(&view_class);
    auto* controller = new QuorviaViewController;
    controller->engine = engine;
    // A child window needs a parent at once, and the host's window is not known here. Under
    // HWND_MESSAGE the view stays off screen until it is given another parent, which must happen
    // before the timer fires: DrawFrame takes the view's root as the application's window.
    controller->view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    g_controller = controller;
    return controller;
}

void QuorviaViewControllerDestroy(QuorviaViewControllerRef controller) {
    Log("destroy");
    // The window goes first, while the controller is still whole; the registrars are reached
    // through the engine, so they go before it.
    DestroyWindow(controller->view);
    for (int i = 0; i < controller->engine->registrar_count; ++i) {
        delete controller->engine->registrars[i];
    }
    delete controller->engine;
    delete controller;
    g_controller = nullptr;
}

QuorviaViewRef QuorviaViewControllerGetView(QuorviaViewControllerRef controller) {
    return reinterpret_cast<QuorviaViewRef>(controller->view);
}

QuorviaNativeWindow QuorviaViewGetNativeWindow(QuorviaViewRef view) {
    return view;
}

bool QuorviaViewControllerHandleTopLevelWindowProc(QuorviaViewControllerRef, QuorviaNativeWindow window,
                                                   uint32_t message, uintptr_t wparam, intptr_t lparam,
                                                   intptr_t* result) {
    if (message == WM_CLOSE) {
        Log("offered close");
    }
    // A close is only logged above, not claimed: the window control decides here about every
    // message.
    return Win32WindowControl::handleMessage(window, message, wparam, lparam, result);
}

void QuorviaViewControllerForceRedraw(QuorviaViewControllerRef controller) {
    Log("redraw");
    // Returns at once; the frame comes from the message loop about 50 ms later. Another request
    // before then restarts the same timer, so still one frame follows.
    SetTimer(controller->view, kFrameTimer, 50, nullptr);
}

QuorviaPluginRegistrarRef QuorviaEngineGetPluginRegistrar(QuorviaEngineRef engine, const char* plugin_name) {
    Log("registrar " + Text(plugin_name));
    auto* registrar = new QuorviaPluginRegistrar{plugin_name};
    engine->registrars[engine->registrar_count++] = registrar;
    return registrar;
}

void QuorviaPluginRegistrarAttach(QuorviaPluginRegistrarRef registrar) {
    Log("attach " + registrar->name);
}

void QuorviaEngineSetNextFrameCallback(QuorviaEngineRef engine, QuorviaFrameCallback callback, void* user_data) {
    Log("next frame callback");
    // There is one slot: a callback set before the frame replaces the one waiting.
    engine->frame_callback = callback;
    engine->frame_user_data = user_data;
}

void QuorviaEngineReloadSystemFonts(QuorviaEngineRef) {
    Log("reload fonts");
}

// The real engine's way of asking Windows.
unsigned QuorviaGetDpiForMonitor(QuorviaMonitor monitor) {
    const unsigned dpi = monitorDpi(monitor);
    Log("dpi " + std::to_string(dpi));
    return dpi;
}

void QuorviaResyncOutputStreams() {
    Log("resync output");
}

} // extern "C"
