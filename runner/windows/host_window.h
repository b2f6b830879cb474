#pragma once

#include "engine_project.h"
#include "view_controller.h"
#include "win32_window.h"

#include <memory>

// The top-level window that hosts the engine's view.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

protected:
    bool OnOpened() override;
    void OnClosing() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    EngineProject project_;
    std::unique_ptr<ViewController> view_controller_;
};
