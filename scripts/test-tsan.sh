#!/usr/bin/env bash
# Builds a third tree, build-tsan/, with ThreadSanitizer and runs the suites whose code runs on
# several threads: the database (its worker thread, and the writer it kills), the importers, the sync and the
# workspace (work on the worker pool), the tree watch, the coalescing runner, the notes list (its
# file test runs on the database thread) and the contents indexer (its reader and writer threads).
# The main screen's controller's suite is left out for now: a walk's list that one worker returns
# through a QFuture and another frees is reported, since that ordering lives inside Qt. Any report
# fails the run, also one written by a child process the tests start.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
suites=(test_database test_enex test_kakao test_legacy test_sync test_workspace test_platform test_coalescing_runner test_notes_controller
  test_documents test_document_failures)
helpers=(crash_writer)
# No -Werror here: instrumented, g++ 12 warns maybe-uninitialized inside Qt's headers.
flags="-fsanitize=thread -fno-omit-frame-pointer -O1 -g"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVIA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
nice cmake --build build-tsan -j "$(nproc)" --target "${suites[@]}" "${helpers[@]}"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Qt is not instrumented: its own accesses are left out, and tests/tsan.supp names the orderings
# that only Qt's internals establish. Reports go to files, so that a child's is seen too.
# A test that starts a child (QProcess, which execs at once) counts for this runtime as a fork
# of a threaded process, and the next thread the test starts would end it.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=$PWD/tests/tsan.supp:log_path=$reports/tsan"
# This runtime can't map its shadow memory with more than 28 bits of address randomisation.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
  run=(setarch "$(uname -m)" -R)
fi
regex="^($(IFS='|'; echo "${suites[*]}"))\$"
start=$SECONDS
status=0
nice "${run[@]}" ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R "$regex" || status=$?
if compgen -G "$reports/tsan*" >/dev/null; then
  cat "$reports"/tsan*
  status=1
fi
echo "ThreadSanitizer test run: $((SECONDS - start))s"
exit "$status"
