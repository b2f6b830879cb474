#pragma once

inline constexpr char kPathSeparator = '/';
