#include "native_plugins.h"

#include "quorvia_plugins.h"

void RegisterNativePlugins(QuorviaEngineRef engine) {
    QuorviaScreenInfoPluginRegisterWithRegistrar(QuorviaEngineGetPluginRegistrar(engine, QUORVIA_SCREEN_INFO_PLUGIN));
    QuorviaUrlLauncherPluginRegisterWithRegistrar(
        QuorviaEngineGetPluginRegistrar(engine, QUORVIA_URL_LAUNCHER_PLUGIN));
    QuorviaWindowManagerPluginRegisterWithRegistrar(
        QuorviaEngineGetPluginRegistrar(engine, QUORVIA_WINDOW_MANAGER_PLUGIN));
}
