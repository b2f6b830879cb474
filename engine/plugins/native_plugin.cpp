// One native plug-in library; CMake builds it once per plug-in with the plug-in's function name.
#include "quorvia_engine.h"

// The engine carries the native side of these services itself; the plug-in makes it available
// to the application by attaching to the engine.
extern "C" QUORVIA_EXPORT void QUORVIA_PLUGIN_FUNCTION(QuorviaPluginRegistrarRef registrar) {
    QuorviaPluginRegistrarAttach(registrar);
}
