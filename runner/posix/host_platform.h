#pragma once

#include <cstdint>

// The few Windows names that the shared window code uses, for the windows that the engine lends
// the executable where there is no Windows.
using HWND = void*;
using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct RECT {
    long left;
    long top;
    long right;
    long bottom;
};

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_FONTCHANGE = 0x001D;

inline constexpr char kPathSeparator = '/';

#include <string>

using NativeText = std::string;
