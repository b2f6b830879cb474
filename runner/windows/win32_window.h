#pragma once

#include <windows.h>

#include <string>

// A top-level window with one child window that fills its client area. Derived classes put their
// content in place in OnOpened and release it in OnClosing.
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

    Win32Window();
    virtual ~Win32Window();

    // Creates the window hidden, scaled by the DPI of the monitor nearest to the origin.
    // Origin and size are logical pixels.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);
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
    // The platform's side, which hands the window system's messages to the window.
    friend class WindowSystem;

    bool quit_on_destroy_ = false;
    HWND handle_ = nullptr;
    HWND content_ = nullptr;
};
