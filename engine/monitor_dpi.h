#pragma once

#include "quorvia_engine.h"

// The DPI of a monitor handle as the executable's window system gives it (96 at 100 %).
unsigned monitorDpi(QuorviaMonitor monitor);
