#pragma once

#include <windows.h>

inline constexpr char kPathSeparator = '\\';
