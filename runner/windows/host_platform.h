#pragma once

#include <windows.h>

inline constexpr char kPathSeparator = '\\';

#include <string>

using NativeText = std::wstring;
