#pragma once

#include "quorvia_engine_windows.h"

// The DPI of a monitor as Windows gives it (96 at 100 %).
unsigned monitorDpi(QuorviaMonitor monitor);
