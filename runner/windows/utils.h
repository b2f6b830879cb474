#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Opens a console of the process's own and points the standard streams (ours and the engine's) at it.
void CreateDebugConsole();

// The process's arguments without the program's path, each in UTF-8.
std::vector<std::string> CommandLineArgumentsUtf8();

// Empty for no text and for text that is not valid UTF-16.
std::string Utf16ToUtf8(const wchar_t* utf16);

// The value of AppsUseLightTheme turned into the title bar's dark mode; none when it can't be read.
std::optional<bool> TitleBarDarkMode();
// Dark title bar when Windows apps use the dark theme; left as drawn by default when unknown.
void ApplyTitleBarTheme(HWND window);
