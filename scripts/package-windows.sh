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
# What the uninstaller removes: every deployed file, then the folders, deepest first; each one left is named.
files=$PWD/build-windows/installed-files.nsh
{
  (cd "$deploy" && find . -type f | sed 's|^\./||' | sort) | while IFS= read -r f; do
    w=${f//\//\\}
    printf 'Delete "$INSTDIR\\%s"\n${If} ${FileExists} "$INSTDIR\\%s"\n  StrCpy $9 "$9$\\r$\\n%s"\n${EndIf}\n' "$w" "$w" "$w"
  done
  (cd "$deploy" && find . -mindepth 1 -type d | sed 's|^\./||' | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-) |
    while IFS= read -r d; do
      w=${d//\//\\}
      printf 'RMDir "$INSTDIR\\%s"\n${If} ${FileExists} "$INSTDIR\\%s\\*.*"\n  StrCpy $9 "$9$\\r$\\n%s"\n${EndIf}\n' "$w" "$w" "$w"
    done
} >"$files"
makensis -V2 -DVERSION="$version" -DSOURCE="$deploy" -DFILES="$files" -DOUTFILE="$setup" \
  -DICON="$PWD/runner/windows/resources/app_icon.ico" packaging/windows/quorvia.nsi >&2
echo "$zip"
echo "$setup"
