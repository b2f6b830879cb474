/* The rest of the engine's C interface, for an executable that owns the top-level window and
 * embeds the engine's view in it (Windows): native handles, the window's messages, the first
 * frame, the native plug-ins, fonts, monitor DPI and the console. */
#ifndef QUORVIA_ENGINE_WINDOWS_H
#define QUORVIA_ENGINE_WINDOWS_H

#include "quorvia_engine.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuorviaPluginRegistrar* QuorviaPluginRegistrarRef;
/* HWND and HMONITOR. */
typedef void* QuorviaNativeWindow;
typedef void* QuorviaMonitor;

typedef void (*QuorviaFrameCallback)(void* user_data);

QUORVIA_ENGINE_EXPORT QuorviaNativeWindow QuorviaViewGetNativeWindow(QuorviaViewRef view);

/* Offers a message of the top-level window; true when the engine handled it and set *result. */
QUORVIA_ENGINE_EXPORT bool QuorviaViewControllerHandleTopLevelWindowProc(QuorviaViewControllerRef controller,
                                                                        QuorviaNativeWindow window,
                                                                        uint32_t message, uintptr_t wparam,
                                                                        intptr_t lparam, intptr_t* result);
/* Once the view sits in the executable's window: draws a frame, also while the window is hidden. */
QUORVIA_ENGINE_EXPORT void QuorviaViewControllerForceRedraw(QuorviaViewControllerRef controller);

QUORVIA_ENGINE_EXPORT QuorviaPluginRegistrarRef QuorviaEngineGetPluginRegistrar(QuorviaEngineRef engine,
                                                                              const char* plugin_name);
/* The callback runs once, after the next frame has been drawn. */
QUORVIA_ENGINE_EXPORT void QuorviaEngineSetNextFrameCallback(QuorviaEngineRef engine,
                                                            QuorviaFrameCallback callback, void* user_data);
QUORVIA_ENGINE_EXPORT void QuorviaEngineReloadSystemFonts(QuorviaEngineRef engine);

/* 96 at 100 %. */
QUORVIA_ENGINE_EXPORT unsigned QuorviaGetDpiForMonitor(QuorviaMonitor monitor);
/* Points the engine's output at a console attached after start. */
QUORVIA_ENGINE_EXPORT void QuorviaResyncOutputStreams(void);

/* For native plug-ins: attaches the plug-in that the registrar was made for to the engine. */
QUORVIA_ENGINE_EXPORT void QuorviaPluginRegistrarAttach(QuorviaPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
