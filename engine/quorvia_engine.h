/* The UI engine library as the native executable and the native plug-ins see it: a plain C
 * interface, so that the executable needs no toolkit of its own and any engine that exports
 * these functions can host the application. Texts are UTF-8. */
#ifndef QUORVIA_ENGINE_H
#define QUORVIA_ENGINE_H

#include <stdbool.h>
#include <stdint.h>

/* The build defines it for the engine itself (exported); its users need nothing. */
#ifndef QUORVIA_ENGINE_EXPORT
#define QUORVIA_ENGINE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuorviaEngine* QuorviaEngineRef;
typedef struct QuorviaViewController* QuorviaViewControllerRef;
typedef struct QuorviaView* QuorviaViewRef;
typedef struct QuorviaPluginRegistrar* QuorviaPluginRegistrarRef;
/* HWND and HMONITOR on Windows; elsewhere the window system's handles or the engine's own objects. */
typedef void* QuorviaNativeWindow;
typedef void* QuorviaMonitor;

/* What the engine is started with. Paths are relative to the folder that holds the executable. */
typedef struct {
    const char* assets_path;
    const char* icu_data_path;
    const char* app_library_path;
    /* Empty or null: the application library's default entry point. */
    const char* entrypoint;
    int entrypoint_argc;
    const char** entrypoint_argv;
} QuorviaEngineProject;

typedef void (*QuorviaFrameCallback)(void* user_data);

/* Null on failure. */
QUORVIA_ENGINE_EXPORT QuorviaEngineRef QuorviaEngineCreate(const QuorviaEngineProject* project);

/* Takes ownership of the engine, also when it fails (null). Size in physical pixels. */
QUORVIA_ENGINE_EXPORT QuorviaViewControllerRef QuorviaViewControllerCreate(int width, int height,
                                                                         QuorviaEngineRef engine);
/* Destroys the view and the engine that the controller owns. */
QUORVIA_ENGINE_EXPORT void QuorviaViewControllerDestroy(QuorviaViewControllerRef controller);
QUORVIA_ENGINE_EXPORT QuorviaViewRef QuorviaViewControllerGetView(QuorviaViewControllerRef controller);
QUORVIA_ENGINE_EXPORT QuorviaNativeWindow QuorviaViewGetNativeWindow(QuorviaViewRef view);

/* Offers a message of the top-level window; true when the engine handled it and set *result. */
QUORVIA_ENGINE_EXPORT bool QuorviaViewControllerHandleTopLevelWindowProc(QuorviaViewControllerRef controller,
                                                                        QuorviaNativeWindow window,
                                                                        uint32_t message, uintptr_t wparam,
                                                                        intptr_t lparam, intptr_t* result);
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
