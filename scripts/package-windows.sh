#!/usr/bin/env bash
# Makes the Windows downloads from the cross build (scripts/build-windows.sh): the portable folder as
# Quorvia-<version>-win64.zip and the installer Quorvia-Setup-<version>.exe, both in build-windows/.
# Prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-windows.sh >&2
version=$(sed -n 's/^project(Quorvia VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deploy=$PWD/build-windows/deploy
zip=$PWD/build-windows/Quorvia-$version-win64.zip
setup=$PWD/build-windows/Quorvia-Setup-$version.exe
rm -f "$zip" "$setup"
# The folder unpacks as "Quorvia".
rm -rf build-windows/zip && mkdir -p build-windows/zip && cp -r "$deploy" build-windows/zip/Quorvia
(cd build-windows/zip && python3 -m zipfile -c "$zip" Quorvia >&2)
rm -rf build-windows/zip
makensis -V2 -DVERSION="$version" -DSOURCE="$deploy" -DOUTFILE="$setup" \
  -DICON="$PWD/runner/windows/resources/app_icon.ico" packaging/windows/quorvia.nsi >&2
echo "$zip"
echo "$setup"
