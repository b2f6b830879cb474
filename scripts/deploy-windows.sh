#!/usr/bin/env bash
# Puts the Windows build together as it is installed: Quorvia.exe, the engine and the native
# plug-ins beside it, the application library in data\, Qt's platform plug-in and Korean texts,
# the character recognition data in tessdata\, and exactly the DLLs that these load (their import
# closure, read from the binaries).
#   deploy-windows.sh BUILD_DIR OUT_DIR DEPS_PREFIX DOCUMENT_DEPS_PREFIX
set -euo pipefail
build=$1 out=$2 deps=$3 documents=$4
objdump=x86_64-w64-mingw32-objdump
runtime=(
  "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
  /usr/x86_64-w64-mingw32/lib
)
search=("$build" "$deps/qt/bin" "$deps/sqlite/bin" "$documents/bin" "${runtime[@]}")

rm -rf "$out"
mkdir -p "$out/data" "$out/platforms" "$out/styles" "$out/translations"
cp "$build/Quorvia.exe" "$build/quorvia-extract.exe" "$build"/quorvia_engine.dll "$out/"
for plugin in "$build"/*_plugin.dll; do
  [ -e "$plugin" ] && cp "$plugin" "$out/"
done
cp "$build/data/app.so" "$out/data/"
cp "$deps/qt/plugins/platforms/qwindows.dll" "$out/platforms/"
[ -e "$deps/qt/plugins/styles/qwindowsvistastyle.dll" ] && cp "$deps/qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp /usr/share/qt6/translations/qtbase_ko.qm "$out/translations/"
# Tesseract's Korean and English data (Debian's tesseract-ocr-kor and -eng, the same files on every
# system), in tessdata\ beside the document helper, where it looks first.
mkdir -p "$out/tessdata"
cp /usr/share/tesseract-ocr/5/tessdata/kor.traineddata /usr/share/tesseract-ocr/5/tessdata/eng.traineddata "$out/tessdata/"

# What a binary imports that one of our search folders holds; system DLLs are left to Windows.
declare -A seen=()
queue=()
while IFS= read -r binary; do queue+=("$binary"); done < <(find "$out" -type f \( -name '*.exe' -o -name '*.dll' -o -name '*.so' \))
while [ ${#queue[@]} -gt 0 ]; do
  binary=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r name; do
    key=${name,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for folder in "${search[@]}"; do
      # Windows matches names without regard to case.
      found=$(find "$folder" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
      if [ -n "$found" ]; then
        [ -e "$out/$(basename "$found")" ] || cp "$found" "$out/"
        queue+=("$out/$(basename "$found")")
        break
      fi
    done
  done < <("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done
# The libraries carry no debugging information in the package.
find "$out" -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.so' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
