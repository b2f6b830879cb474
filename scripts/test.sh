#!/usr/bin/env bash
# Builds and runs the whole test suite headless (Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
# In CI a warning of our own code fails the build.
QUORVIA_WERROR=ON ./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Debian package: built, installed, started from the path, closed and removed again.
QUORVIA_WERROR=ON ./scripts/test-package.sh
# The Windows executable, cross-compiled and checked under Wine.
./scripts/test-windows.sh
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/.
./scripts/test-sanitizers.sh
# The suites that run code on several threads, under ThreadSanitizer, in build-tsan/.
./scripts/test-tsan.sh
