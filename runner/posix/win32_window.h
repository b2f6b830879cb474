#pragma once

#include "host_platform.h"

#include <string>

// A top-level window with one child window that fills its client area, here a window that the
// engine lends. The steps are those of the Windows side; the window system does the rest.
class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window() = default;
    virtual ~Win32Window();

    // Creates the window hidden, scaled by the DPI of the screen nearest to the origin.
    bool Open(const std::string& title, const Point& origin, const Size& size);
    bool Reveal();
    void Close();

    void SetContent(HWND content);
    RECT ClientArea();
    HWND GetHandle() const { return handle_; }
    void SetQuitOnDestroy(bool quit_on_destroy) { quit_on_destroy_ = quit_on_destroy; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnOpened();
    virtual void OnClosing();

private:
    bool quit_on_destroy_ = false;
    HWND handle_ = nullptr;
    HWND content_ = nullptr;
};
