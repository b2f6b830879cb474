#include "engine_project.h"
#include "view_controller.h"

#include <cstdlib>

int main(int argc, char** argv) {
    EngineProject project("data");
    // Everything after the program's own path, as given (UTF-8 on this system).
    project.entrypoint_arguments.assign(argv + 1, argv + argc);

    // Here the view is the top-level window itself, a Qt window: the application gives it its size,
    // place and title and shows it when ready. Until then it keeps this first size.
    const ViewController view_controller(1280, 720, project);
    if (!view_controller.engine()) {
        return EXIT_FAILURE;
    }
    // 0 once the window is closed; the application may end the loop with a code of its own.
    return QuorviaEngineRun(view_controller.engine());
}
