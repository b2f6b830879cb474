#!/usr/bin/env bash
# Compiles every Windows-only source of the application and the engine with MinGW-w64 against
# Qt's headers as a syntax check: the Windows build itself runs only on Windows, and a file that
# nothing here compiles breaks unseen. The cross build in build-windows/ compiles the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
qt=/usr/include/x86_64-linux-gnu/qt6
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE -DNOMINMAX
  "-DQUORVIA_EXPORT=__declspec(dllexport)" -DQUORVIA_PLUGIN_FUNCTION=QuorviaScreenInfoPluginRegisterWithRegistrar
  -I desktop/core -I engine -I engine/plugins
  -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets" -isystem "$qt/QtConcurrent"
  -isystem /usr/include/qcoro6 -isystem /usr/include/qcoro6/qcoro -isystem /usr/include/qcoro6/QCoro)
mapfile -t sources < <(find desktop engine -name '*.cpp' \( -name '*_windows.cpp' -o -name 'win32_*.cpp' -o -path 'engine/plugins/*' \) | sort)
failed=0
for source in "${sources[@]}"; do
  if x86_64-w64-mingw32-g++-posix "${flags[@]}" "$source"; then
    echo "syntax ok: $source"
  else
    echo "syntax FAILED: $source"
    failed=1
  fi
done
exit $failed
