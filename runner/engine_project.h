#pragma once

#include <string>
#include <vector>

// What the engine is started with: the folders and files of the "data" folder beside the
// executable and the arguments for the application's entry point.
struct EngineProject {
    explicit EngineProject(const std::string& data_folder);

    std::string assets_path;
    std::string icu_data_path;
    std::string app_library_path;
    std::string entrypoint;
    std::vector<std::string> entrypoint_arguments;
};
