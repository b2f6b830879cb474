// One native plug-in library; CMake builds it once per plug-in with the plug-in's function name.
#include "quorvia_engine_windows.h"

// The engine carries the native side of these services itself (window management as the control of
// the executable's window that the application gets at its entry point); the plug-in attaches to it.
extern "C" QUORVIA_EXPORT void QUORVIA_PLUGIN_FUNCTION(QuorviaPluginRegistrarRef registrar) {
    QuorviaPluginRegistrarAttach(registrar);
}
