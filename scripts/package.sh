#!/usr/bin/env bash
# Builds the Debian package of Quorvia from a Release build of its own in build-package/ and prints
# the package's path (the only output on standard output).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >&2
# The application alone: the tests and benchmarks would only lengthen the build.
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVIA_BENCH=OFF \
  -DQUORVIA_WERROR="${QUORVIA_WERROR:-OFF}" >&2
cmake --build build-package >&2
rm -f build-package/quorvia_*.deb
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/quorvia_*.deb
