#!/usr/bin/env bash
# Builds and starts Quorvia; arguments go to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/Quorvia "$@"
