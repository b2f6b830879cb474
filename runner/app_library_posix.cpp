#include "app_library.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

AppEntry loadAppEntry(const char* executable) {
    char resolved[PATH_MAX];
    std::string folder = ".";
    if (realpath("/proc/self/exe", resolved) || realpath(executable, resolved)) {
        folder = resolved;
        folder = folder.substr(0, folder.find_last_of('/'));
    }
    const std::string library = folder + "/data/app.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Failed to load the application library %s: %s\n", library.c_str(), dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<AppEntry>(dlsym(handle, "quorvia_app_main"));
    if (!entry) {
        std::fprintf(stderr, "The application library %s has no entry: %s\n", library.c_str(), dlerror());
    }
    return entry;
}
