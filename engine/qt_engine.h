#pragma once

// The engine's state behind the C interface's handles, shared by its common and per-platform parts.
#include "host_window_control.h"
#include "quorvia_engine.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

struct QuorviaPluginRegistrar {
    QuorviaEngine* engine;
    std::string name;
};

struct QuorviaEngine {
    std::string app_library_path;
    std::string entrypoint;
    std::vector<std::string> arguments;
    // Made by the view controller, which owns the engine.
    QPointer<QWidget> view;
    // What the application manages its window through where the executable owns it; null where Qt does.
    std::unique_ptr<quorvia::HostWindowControl> host;
    // Where the executable reveals its window on the first frame (Windows), the callback for that frame.
    void (*frame_callback)(void* user_data) = nullptr;
    void* frame_user_data = nullptr;
    std::vector<std::unique_ptr<QuorviaPluginRegistrar>> registrars;
};

struct QuorviaViewController {
    std::unique_ptr<QuorviaEngine> engine;
};

// A QApplication for the engine, made on first need.
void ensureApplication();

// Per platform, for a new view before the application's entry point runs. Where the executable owns
// the top-level window (Windows): the view reports its frames to the engine, and the result is the
// control of that window for the application. Where Qt owns it (Linux): null, and nothing to do.
std::unique_ptr<quorvia::HostWindowControl> prepareView(QuorviaEngine& engine);

// Per platform, once the view and its controller are gone. Where the executable's own message loop
// ends the process (Windows): the application object goes, so that Qt's threads and the
// application's clean-ups end while every thread still runs (the process's static destructors run
// after Windows has ended the other threads). Where Qt's loop ran (Linux): nothing to do.
void viewDestroyed();
