#include "engine_bindings.h"

#include "quorvia_plugins.h"

#include <iostream>

EngineProject::EngineProject(const std::string& data_folder)
    : assets_path(data_folder + kPathSeparator + "assets"),
      icu_data_path(data_folder + kPathSeparator + "icudtl.dat"),
      app_library_path(data_folder + kPathSeparator + "app.so") {}

ViewController::ViewController(int width, int height, const EngineProject& project) {
    std::vector<const char*> arguments;
    for (const std::string& argument : project.entrypoint_arguments) {
        arguments.push_back(argument.c_str());
    }
    const QuorviaEngineProject properties{
        project.assets_path.c_str(),
        project.icu_data_path.c_str(),
        project.app_library_path.c_str(),
        project.entrypoint.c_str(),
        static_cast<int>(arguments.size()),
        arguments.data(),
    };
    QuorviaEngineRef engine = QuorviaEngineCreate(&properties);
    if (engine == nullptr) {
        return;
    }
    controller_ = QuorviaViewControllerCreate(width, height, engine);
    if (controller_ == nullptr) {
        std::cerr << "Failed to create view controller." << std::endl;
        return;
    }
    engine_ = engine;
    view_ = QuorviaViewControllerGetView(controller_);
}

ViewController::~ViewController() {
    if (controller_) {
        QuorviaViewControllerDestroy(controller_);
    }
}

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                 LPARAM lparam) {
    intptr_t result = 0;
    if (controller_ && QuorviaViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam,
                                                                      &result)) {
        return static_cast<LRESULT>(result);
    }
    return std::nullopt;
}

void ViewController::ForceRedraw() {
    if (controller_) {
        QuorviaViewControllerForceRedraw(controller_);
    }
}

void RegisterNativePlugins(QuorviaEngineRef engine) {
    QuorviaScreenInfoPluginRegisterWithRegistrar(QuorviaEngineGetPluginRegistrar(engine, QUORVIA_SCREEN_INFO_PLUGIN));
    QuorviaUrlLauncherPluginRegisterWithRegistrar(
        QuorviaEngineGetPluginRegistrar(engine, QUORVIA_URL_LAUNCHER_PLUGIN));
    QuorviaWindowManagerPluginRegisterWithRegistrar(
        QuorviaEngineGetPluginRegistrar(engine, QUORVIA_WINDOW_MANAGER_PLUGIN));
}
