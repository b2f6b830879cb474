#include <windows.h>
#include <objbase.h>

#include "host_window.h"
#include "utils.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    // Output goes to the console that started us; under a debugger without one, to a new console.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        CreateDebugConsole();
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project("data");
    project.entrypoint_arguments = CommandLineArgumentsUtf8();

    auto window = std::make_unique<HostWindow>(project);
    if (!window->Open(L"Quorvia", Win32Window::Point(10, 10), Win32Window::Size(1280, 720))) {
        return EXIT_FAILURE;
    }
    window->SetQuitOnDestroy(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
