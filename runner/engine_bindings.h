#pragma once

#include "host_platform.h"
#include "quorvia_engine.h"

#include <optional>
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

// The engine's view controller together with the engine it owns.
class ViewController {
public:
    // Starts an engine from the project and a view of the size in physical pixels; on failure
    // engine() and view() are null.
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    QuorviaEngineRef engine() const { return engine_; }
    QuorviaViewRef view() const { return view_; }

    // The engine's result when it handled the message.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void ForceRedraw();

private:
    QuorviaViewControllerRef controller_ = nullptr;
    QuorviaEngineRef engine_ = nullptr;
    QuorviaViewRef view_ = nullptr;
};

// Screen information, then URL launching, then window management.
void RegisterNativePlugins(QuorviaEngineRef engine);
