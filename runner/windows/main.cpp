#include <windows.h>
#include <objbase.h>

#include <cstdio>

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
    // The window's closing ended the engine and every thread of the application (the engine
    // destroys the view and the application object with the window). What is left is the loader's
    // detaching of the DLLs, which runs their static destructors under the loader lock: under Wine,
    // after a worker thread of Qt's has retired on its idle timeout, the C++ runtime's detach never
    // returns there. Nothing of ours needs it, so the process ends here, its output flushed.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), EXIT_SUCCESS);
    return EXIT_SUCCESS;
}
