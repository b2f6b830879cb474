#pragma once

#include "engine_project.h"
#include "quorvia_engine.h"

// The engine's view controller together with the engine it owns.
class ViewController {
public:
    // Starts an engine from the project and a view of the size in physical pixels; on failure
    // controller(), engine() and view() are null.
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    QuorviaViewControllerRef controller() const { return controller_; }
    QuorviaEngineRef engine() const { return engine_; }
    QuorviaViewRef view() const { return view_; }

private:
    QuorviaViewControllerRef controller_ = nullptr;
    QuorviaEngineRef engine_ = nullptr;
    QuorviaViewRef view_ = nullptr;
};
