# Fails when code outside the platform layer reaches a file by its path: inside the root every
# read, listing, creation, rename and removal goes through folders held open by the platform
# layer, so that a folder swapped for a link is never followed. A use on a path that lies outside
# the root (the system's temporary folder, the settings, a program's folder) says so on its line
# or the line before: "outside the root: …".
cmake_policy(SET CMP0007 NEW)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/desktop/*.cpp ${SOURCE_DIR}/desktop/*.h)
set(patterns
  "(^|[^A-Za-z0-9_])QFile[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({]"
  "(^|[^A-Za-z0-9_<])QFile[ \t]*[({]"
  "QFile::(remove|rename|exists|copy|link|resize|setPermissions|permissions|moveToTrash|symLinkTarget)"
  "make_unique<QFile>[ \t]*\\([ \t]*[^) \t]"
  "(^|[^A-Za-z0-9_])QDir([^A-Za-z0-9_]|$)"
  "QDirIterator"
  "QFileInfo"
  "QSaveFile"
  "QTemporaryFile"
  "QTemporaryDir"
  "QLockFile"
  "QStorageInfo"
  "std::filesystem"
  "std::[io]?fstream"
  "(^|[^A-Za-z0-9_])fopen[ \t]*\\("
  "(^|[^A-Za-z0-9_])zip_open[ \t]*\\("
  "(^|[^A-Za-z0-9_])::(open|stat|lstat|opendir|unlink|rename|mkdir|rmdir|realpath)[ \t]*\\(")
set(scanned 0)
set(offences "")
foreach(source IN LISTS sources)
  if(source MATCHES "^desktop/core/platform/")
    continue()
  endif()
  math(EXPR scanned "${scanned} + 1")
  # One list element a line: the characters that CMake's lists treat apart are replaced first.
  file(READ ${SOURCE_DIR}/${source} content)
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\\" "/" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  set(previous "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include" AND NOT line MATCHES "^[ \t]*class[ \t]+[A-Za-z]+;"
       AND NOT line MATCHES "outside the root" AND NOT previous MATCHES "outside the root")
      foreach(pattern IN LISTS patterns)
        if(line MATCHES "${pattern}")
          string(STRIP "${line}" shown)
          list(APPEND offences "${source}:${number}: ${shown}")
          break()
        endif()
      endforeach()
    endif()
    set(previous "${line}")
  endforeach()
endforeach()
if(scanned EQUAL 0)
  message(FATAL_ERROR "no source found under ${SOURCE_DIR}/desktop")
endif()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "files reached by path outside the platform layer (hold the folder instead, "
                      "or say why the path lies outside the root):\n  ${text}")
endif()
message(STATUS "${scanned} sources outside the platform layer, none reaches a file by its path")
