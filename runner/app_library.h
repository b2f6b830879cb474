#pragma once

using AppEntry = int (*)(int, char**);

// Loads the application library from the folder "data" beside the executable and returns its
// entry; on failure writes why to standard error and returns nothing.
AppEntry loadAppEntry(const char* executable);
