#!/usr/bin/env bash
# Cross-builds the whole application for Windows with MinGW-w64 in build-windows/ (Qt and SQLite
# from scripts/windows-deps.sh, the document libraries from scripts/windows-document-deps.sh) and deploys it, as installed, into build-windows/deploy/.
# Also builds the executable with a stand-in engine for its own checks, in build-windows-runner/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --windows
deps=$(./scripts/windows-deps.sh)
export QUORVIA_WINDOWS_DEPS_PREFIX=$deps
documents=$(./scripts/windows-document-deps.sh)
export QUORVIA_WINDOWS_DOCUMENT_DEPS_PREFIX=$documents
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B build-windows-runner -G Ninja -DQUORVIA_HOST_ONLY=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUORVIA_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-windows-runner

# A new prefix of document libraries (their recipe changed) is looked up afresh: the cache would
# still name the old prefix's files, which that script has removed.
if [ -f build-windows/CMakeCache.txt ] &&
  grep -o "$(dirname "$documents")/documents-[0-9a-f]*" build-windows/CMakeCache.txt | grep -qvxF "$documents"; then
  rm build-windows/CMakeCache.txt
fi
cmake -S . -B build-windows -G Ninja -DQUORVIA_HOST_ONLY=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DQUORVIA_WERROR=ON -DQUORVIA_BENCH=OFF "${launcher[@]}" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DSQLite3_INCLUDE_DIR="$deps/sqlite/include" -DSQLite3_LIBRARY="$deps/sqlite/lib/libsqlite3.dll.a" >/dev/null
cmake --build build-windows
./scripts/deploy-windows.sh build-windows build-windows/deploy "$deps" "$documents"
