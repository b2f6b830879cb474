# Cross build of Quorvia for Windows on Debian. The libraries' prefix (scripts/windows-deps.sh) comes
# from the environment, so that CMake's test builds see it too. Tests run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-deps.cmake)
if(DEFINED ENV{QUORVIA_WINDOWS_DEPS_PREFIX})
  list(PREPEND CMAKE_FIND_ROOT_PATH $ENV{QUORVIA_WINDOWS_DEPS_PREFIX}/qt $ENV{QUORVIA_WINDOWS_DEPS_PREFIX}/sqlite)
endif()
# The document readers' libraries (scripts/windows-document-deps.sh), found by their pkg-config files.
if(DEFINED ENV{QUORVIA_WINDOWS_DOCUMENT_DEPS_PREFIX})
  list(PREPEND CMAKE_FIND_ROOT_PATH $ENV{QUORVIA_WINDOWS_DOCUMENT_DEPS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} $ENV{QUORVIA_WINDOWS_DOCUMENT_DEPS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
