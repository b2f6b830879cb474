/* The native plug-ins, one library each. The executable registers them with registrars from the engine. */
#ifndef QUORVIA_PLUGINS_H
#define QUORVIA_PLUGINS_H

#include "quorvia_engine_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The names under which the plug-ins ask the engine for their registrars. */
#define QUORVIA_SCREEN_INFO_PLUGIN "ScreenInfoPlugin"
#define QUORVIA_URL_LAUNCHER_PLUGIN "UrlLauncherPlugin"
#define QUORVIA_WINDOW_MANAGER_PLUGIN "WindowManagerPlugin"

void QuorviaScreenInfoPluginRegisterWithRegistrar(QuorviaPluginRegistrarRef registrar);
void QuorviaUrlLauncherPluginRegisterWithRegistrar(QuorviaPluginRegistrarRef registrar);
void QuorviaWindowManagerPluginRegisterWithRegistrar(QuorviaPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
