/* The native plug-ins, one library each. The executable registers them with registrars from the engine. */
#ifndef QUORVIA_PLUGINS_H
#define QUORVIA_PLUGINS_H

#include "quorvia_engine.h"

#if defined(_WIN32)
#  define QUORVIA_PLUGIN_EXPORT __declspec(dllimport)
#else
#  define QUORVIA_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The names under which the plug-ins ask the engine for their registrars. */
#define QUORVIA_SCREEN_INFO_PLUGIN "ScreenInfoPlugin"
#define QUORVIA_URL_LAUNCHER_PLUGIN "UrlLauncherPlugin"
#define QUORVIA_WINDOW_MANAGER_PLUGIN "WindowManagerPlugin"

QUORVIA_PLUGIN_EXPORT void QuorviaScreenInfoPluginRegisterWithRegistrar(QuorviaPluginRegistrarRef registrar);
QUORVIA_PLUGIN_EXPORT void QuorviaUrlLauncherPluginRegisterWithRegistrar(QuorviaPluginRegistrarRef registrar);
QUORVIA_PLUGIN_EXPORT void QuorviaWindowManagerPluginRegisterWithRegistrar(QuorviaPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
