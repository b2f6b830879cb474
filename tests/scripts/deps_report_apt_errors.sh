#!/usr/bin/env bash
# The scripts that build the Windows libraries report apt's own error when a source can't be
# fetched, and end with its status: apt, and the tools the recipe names, are stand-ins here.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/apt-cache" <<'STUB'
#!/bin/sh
printf 'Package: %s\nVersion: 1.0-1\n' "$2"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "E: Failed to fetch http://deb.example/pool/source_1.0-1.dsc  404  Not Found" >&2
exit 100
STUB
for tool in dpkg-query x86_64-w64-mingw32-g++-posix; do
  printf '#!/bin/sh\necho stand-in 1.0\n' >"$work/bin/$tool"
done
chmod +x "$work/bin"/*
status=0
for script in windows-deps.sh windows-document-deps.sh; do
  code=0
  PATH="$work/bin:$PATH" QUORVIA_WINDOWS_DEPS="$work/cache" QUORVIA_WINDOWS_DOCUMENT_DEPS="$work/document-cache" \
    "$repo/scripts/$script" --fetch >"$work/out" 2>"$work/err" || code=$?
  if [ "$code" -eq 0 ] || ! grep -q 'E: Failed to fetch' "$work/err"; then
    echo "$script: status $code, and its errors:" >&2
    cat "$work/err" >&2
    status=1
  fi
done
exit "$status"
