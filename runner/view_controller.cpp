#include "view_controller.h"

#include <iostream>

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
