#include "utils.h"

#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

#include "quorvia_engine_windows.h"

namespace {

constexpr DWORD kUseImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDKs

} // namespace

void CreateDebugConsole() {
    if (!AllocConsole()) {
        return;
    }
    if (freopen("CONOUT$", "w", stdout) == nullptr) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen("CONOUT$", "w", stderr) == nullptr) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    QuorviaResyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    std::vector<std::string> result;
    // The first one is the program itself.
    for (int i = 1; i < count; ++i) {
        result.push_back(Utf16ToUtf8(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

std::string Utf16ToUtf8(const wchar_t* utf16) {
    if (utf16 == nullptr) {
        return {};
    }
    constexpr size_t kMaxLength = 32767; // the longest command line Windows accepts
    const int input_length = static_cast<int>(wcsnlen(utf16, kMaxLength));
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, input_length, nullptr, 0, nullptr, nullptr);
    std::string utf8;
    if (length == 0) {
        return utf8;
    }
    utf8.resize(length);
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, input_length, utf8.data(), length, nullptr,
                            nullptr) == 0) {
        return {};
    }
    return utf8;
}

std::optional<bool> TitleBarDarkMode() {
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return light == 0;
}

void ApplyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = TitleBarDarkMode();
    if (!dark) {
        return;
    }
    const BOOL value = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof(value));
}
