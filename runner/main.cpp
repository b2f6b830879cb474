#include "app_library.h"

#include <cstdio>

int main(int argc, char** argv) {
    AppEntry entry = loadAppEntry(argv[0]);
    if (!entry) {
        return 1;
    }
    return entry(argc, argv);
}
