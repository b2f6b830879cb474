#pragma once

#include "quorvia_engine.h"

// Screen information, then URL launching, then window management.
void RegisterNativePlugins(QuorviaEngineRef engine);
