#include "host_window.h"
#include "quorvia_shell.h"

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    EngineProject project("data");
    // Everything after the program's own path, as given (UTF-8 on this system).
    project.entrypoint_arguments.assign(argv + 1, argv + argc);

    auto window = std::make_unique<HostWindow>(project);
    if (!window->Open("Quorvia", Win32Window::Point(10, 10), Win32Window::Size(1280, 720))) {
        return EXIT_FAILURE;
    }
    window->SetQuitOnDestroy(true);
    // 0 once the window is closed; the application may end the loop with a code of its own.
    return QuorviaShellRun();
}
