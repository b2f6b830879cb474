#include "app_library.h"

#include <windows.h>

#include <cstdio>
#include <string>

AppEntry loadAppEntry(const char*) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    const std::wstring library = folder + L"\\data\\app.so";
    HMODULE module = LoadLibraryW(library.c_str());
    if (!module) {
        std::fprintf(stderr, "Failed to load the application library (error %lu)\n", GetLastError());
        return nullptr;
    }
    auto entry = reinterpret_cast<AppEntry>(GetProcAddress(module, "quorvia_app_main"));
    if (!entry) {
        std::fprintf(stderr, "The application library has no entry (error %lu)\n", GetLastError());
    }
    return entry;
}
