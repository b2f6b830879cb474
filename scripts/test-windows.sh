#!/usr/bin/env bash
# Cross-compiles the Windows executable with a stand-in engine and runs its checks under Wine,
# on an X server of its own (Wine needs a display to create windows).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --windows
cmake -S . -B build-windows -G Ninja -DQUORVIA_HOST_ONLY=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUORVIA_WERROR=ON >/dev/null
cmake --build build-windows
# Every Windows-only source that the cross build does not compile, at least as a syntax check.
./scripts/check-windows-syntax.sh

wine=/usr/lib/wine/wine64
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no offer to install .NET or HTML support

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$displayfile")"

# One persistent server for every run, its output away from CTest's pipes (CTest would wait on them).
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
"$wine" wineboot -i >/dev/null 2>&1
# Unmanaged windows: no wait for a window manager when a window closes.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
ctest --test-dir build-windows --output-on-failure
