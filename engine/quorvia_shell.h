/* Where the system has no window API that the executable could use without a toolkit, the
 * engine lends it a top-level window and its event loop. Not used on Windows. */
#ifndef QUORVIA_SHELL_H
#define QUORVIA_SHELL_H

#include "quorvia_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*QuorviaShellDestroyCallback)(void* user_data);

/* The screen nearest to the point, in physical pixels. */
QUORVIA_ENGINE_EXPORT QuorviaMonitor QuorviaShellMonitorFromPoint(int x, int y);
/* A hidden top-level window; null on failure. Geometry in physical pixels. */
QUORVIA_ENGINE_EXPORT QuorviaNativeWindow QuorviaShellCreateWindow(const char* title, int x, int y, int width,
                                                                 int height);
/* Runs when the window goes away (closed by the user or destroyed); the window is gone afterwards. */
QUORVIA_ENGINE_EXPORT void QuorviaShellSetDestroyCallback(QuorviaNativeWindow window,
                                                         QuorviaShellDestroyCallback callback, void* user_data);
QUORVIA_ENGINE_EXPORT void QuorviaShellDestroyWindow(QuorviaNativeWindow window);
QUORVIA_ENGINE_EXPORT void QuorviaShellGetClientSize(QuorviaNativeWindow window, int* width, int* height);
/* Makes the child (a view's native window) fill the window's client area and gives it the keyboard focus. */
QUORVIA_ENGINE_EXPORT void QuorviaShellSetContent(QuorviaNativeWindow window, QuorviaNativeWindow child);
/* Shows the window in the normal state; whether it is visible afterwards. */
QUORVIA_ENGINE_EXPORT bool QuorviaShellShowWindow(QuorviaNativeWindow window);
/* Runs the event loop until QuorviaShellQuit; returns its code. */
QUORVIA_ENGINE_EXPORT int QuorviaShellRun(void);
QUORVIA_ENGINE_EXPORT void QuorviaShellQuit(int code);

#ifdef __cplusplus
}
#endif

#endif
