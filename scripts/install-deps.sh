#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; does nothing when all are present.
# With --windows, also what the Windows checks need (MinGW-w64 and Wine, several hundred MB).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  qt6-base-dev qt6-base-dev-tools libgl-dev qcoro-qt6-dev qt6-translations-l10n
  nlohmann-json3-dev libsqlite3-dev sqlite3
  libpoppler-qt6-dev libzip-dev zlib1g-dev libssl-dev
  libtesseract-dev tesseract-ocr-kor tesseract-ocr-eng
  fonts-noto-cjk ffmpeg xdg-utils
  xvfb xauth xdotool libx11-dev
  libxml2-utils
  img2pdf # the tests' scanned pages
  dpkg-dev file lintian
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 nsis tcl)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
