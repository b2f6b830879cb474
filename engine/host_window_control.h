#pragma once

// What the application needs of the top-level window that holds its view when that window belongs
// to the executable rather than to Qt (Windows). The engine hands one to the application's entry
// point; where Qt owns the window (Linux) the entry point gets none and the application manages
// Qt's window itself. No Qt here: the Windows side is also built into a stand-in engine without it.
#include <functional>
#include <string>

class QWidget;

namespace quorvia {

class HostWindowControl {
public:
    virtual ~HostWindowControl() = default;

    // Out of the minimised or maximised state, without showing a hidden window.
    virtual void restore() = 0;
    // Sizes in logical pixels.
    virtual void resize(int width, int height) = 0;
    // Centred in the work area of its monitor.
    virtual void center() = 0;
    virtual void setMinimumSize(int width, int height) = 0;
    virtual void setTitle(const std::string& utf8) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Asked when the user closes the window: false keeps it open (the application then asks the
    // user, and calls close() once the answer is to close).
    virtual void onCloseRequest(std::function<bool()> request) = 0;
    // Closes the window as the user's close does, without asking again.
    virtual void close() = 0;
};

} // namespace quorvia

// The application library's entry point, found by name in the library: builds the application inside
// the view. The application defines it against this type, so that a mismatch fails to compile.
using QuorviaAppEntry = void (*)(QWidget* view, quorvia::HostWindowControl* host, int argc,
                                 const char* const* argv);
