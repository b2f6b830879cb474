/*
 * Sends a window the close request a window manager would send, over a short-lived connection of
 * its own to the test's display.
 */
#include "x_server.h"

// Xlib's macros stay out of the tests' own code.
#include <X11/Xlib.h>

namespace quorvia::test {

bool XServer::requestClose(unsigned long window) const {
    Display* connection = XOpenDisplay(display_.toLatin1().constData());
    if (!connection) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Nonzero means only that the event was encoded for sending; XCloseDisplay then flushes it to
    // the server.
    const Status sent = XSendEvent(connection, window, False, NoEventMask, &event);
    XCloseDisplay(connection);
    return sent != 0;
}

} // namespace quorvia::test
