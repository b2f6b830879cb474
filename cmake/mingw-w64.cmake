# Cross build of Quorvia for Windows on Debian; the libraries' prefix (scripts/windows-deps.sh) is added
# to CMAKE_FIND_ROOT_PATH by the caller. Tests run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-deps.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
