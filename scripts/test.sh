#!/usr/bin/env bash
# Builds and runs the whole test suite headless (Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --windows
# The Windows libraries (Qt and SQLite built from Debian's sources) take longest on a fresh machine:
# their sources are fetched now (apt is busy later), they build in the background at low priority
# while the Linux stages run, and the Windows stage waits for them. A cached build returns at once.
./scripts/windows-deps.sh --fetch >/dev/null
./scripts/windows-document-deps.sh --fetch >/dev/null
deps_log=$(mktemp)
nice -n 19 sh -c './scripts/windows-deps.sh && ./scripts/windows-document-deps.sh' >/dev/null 2>"$deps_log" &
deps=$!
trap 'kill $deps 2>/dev/null || true' EXIT
# In CI a warning of our own code fails the build.
QUORVIA_WERROR=ON ./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Debian package: built, installed, started from the path, closed and removed again.
QUORVIA_WERROR=ON ./scripts/test-package.sh
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/.
./scripts/test-sanitizers.sh
# The suites that run code on several threads, under ThreadSanitizer, in build-tsan/.
./scripts/test-tsan.sh
# Windows: the whole application cross-built, its suites, the program and its installer under Wine.
wait $deps || { cat "$deps_log" >&2; echo "test: the Windows libraries did not build" >&2; exit 1; }
trap - EXIT
./scripts/test-windows.sh
