/*
 * Reads the monitor's effective horizontal DPI, falling back to 96 when the query fails.
 */
#include "monitor_dpi.h"

#include <windows.h>
#include <shellscalingapi.h>

unsigned monitorDpi(QuorviaMonitor monitor) {
    UINT x = 0;
    UINT y = 0;
    if (GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y) != S_OK || x == 0) {
        return 96;
    }
    return x;
}
