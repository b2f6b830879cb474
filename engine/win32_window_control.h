#pragma once

#include "host_window_control.h"
#include "quorvia_engine_windows.h"

#include <cstdint>
#include <functional>
#include <string>

// The application's window options on a Win32 top-level window: the window that holds what the
// function returns at each call (the view, which the executable may embed at any time, or the
// top-level window itself). Logical sizes are scaled by the window's DPI.
class Win32WindowControl : public quorvia::HostWindowControl {
public:
    explicit Win32WindowControl(std::function<QuorviaNativeWindow()> inside) : inside_(std::move(inside)) {}

    void restore() override;
    void resize(int width, int height) override;
    void center() override;
    void setMinimumSize(int width, int height) override;
    void setTitle(const std::string& utf8) override;
    void show() override;
    void focus() override;
    void onCloseRequest(std::function<bool()> request) override;
    void close() override;

    // Answers the window's messages that these settings need (the minimum size while sizing, the
    // question before closing).
    static bool handleMessage(QuorviaNativeWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                              intptr_t* result);

private:
    QuorviaNativeWindow window() const;

    std::function<QuorviaNativeWindow()> inside_;
};
