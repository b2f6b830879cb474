/* The UI engine library as the native executable sees it: a plain C interface, so that the
 * executable needs no toolkit of its own and any engine that exports these functions can host the
 * application. Texts are UTF-8. What only an executable that owns its top-level window needs
 * (Windows) is in quorvia_engine_windows.h. */
#ifndef QUORVIA_ENGINE_H
#define QUORVIA_ENGINE_H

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

/* Null on failure. */
QUORVIA_ENGINE_EXPORT QuorviaEngineRef QuorviaEngineCreate(const QuorviaEngineProject* project);

/* Loads the application library and starts it in a new view of the size in physical pixels. Takes
 * ownership of the engine, also when it fails (null). */
QUORVIA_ENGINE_EXPORT QuorviaViewControllerRef QuorviaViewControllerCreate(int width, int height,
                                                                         QuorviaEngineRef engine);
/* Destroys the view and the engine that the controller owns. */
QUORVIA_ENGINE_EXPORT void QuorviaViewControllerDestroy(QuorviaViewControllerRef controller);
QUORVIA_ENGINE_EXPORT QuorviaViewRef QuorviaViewControllerGetView(QuorviaViewControllerRef controller);

/* For an executable without an event loop of its own: runs the engine's until the application's
 * last window has closed (0) or the application ends it with a code of its own. */
QUORVIA_ENGINE_EXPORT int QuorviaEngineRun(QuorviaEngineRef engine);

#ifdef __cplusplus
}
#endif

#endif
