#!/usr/bin/env bash
# Builds the libraries the Windows build links (Qt's base modules and SQLite) for x86_64-w64-mingw32
# from Debian's own source packages, into a prefix at a fixed path. A machine builds them once: the
# prefix is named by a hash of the recipe (this script, the toolchain, the source versions) and kept.
# Prints the prefix on stdout; progress goes to stderr. With --fetch it only fetches and unpacks the
# sources (the part that uses apt), so that the build itself can run beside other apt users.
#   QUORVIA_WINDOWS_DEPS  where prefixes are kept (default ~/.cache/quorvia-windows-deps)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
log() { echo "windows-deps: $*" >&2; }
. "$repo/scripts/deps-lib.sh"

cache="${QUORVIA_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvia-windows-deps}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# apt-get source needs source entries for the suites the machine installs from; they are checked
# against the same signed index as the binaries.
srclist=/etc/apt/sources.list.d/quorvia-src.sources
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:'; then
  if [ ! -e "$srclist" ] && [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$srclist" >/dev/null
  fi
  if [ ! -e "$srclist" ] && [ -e /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo[@]}" tee "$srclist.list" >/dev/null
  fi
  "${sudo[@]}" apt-get update -qq >&2
fi
# The newest version apt offers, as apt-get source would pick it.
newest() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n1; }
qt_version=$(newest qt6-base)
sqlite_version=$(newest sqlite3)

# Comments are no part of the recipe.
hash=$( {
  grep -hv '^\s*#' "$repo/scripts/windows-deps.sh" "$repo/scripts/deps-lib.sh" "$repo/cmake/mingw-w64-deps.cmake"
  echo "qt6-base $qt_version sqlite3 $sqlite_version"
  x86_64-w64-mingw32-g++-posix --version | head -n1
  dpkg-query -W -f='${Version}\n' qt6-base-dev   # the host tools (moc, rcc, uic) it builds with
} | sha256sum | cut -c1-16)
prefix="$cache/$hash"
if [ -e "$prefix/complete" ]; then
  echo "$prefix"
  exit 0
fi
lock_recipe "$cache" "$hash"
if [ -e "$prefix/complete" ]; then
  echo "$prefix"   # built by the run that held the lock
  exit 0
fi

work="$cache/work-$hash"
if [ ! -e "$work/fetched" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  # apt's download user cannot write here; as root it fetches unsandboxed, which apt reports as a
  # notice: its output is shown only when it fails.
  quietly apt-get source -qq --download-only "qt6-base=$qt_version" "sqlite3=$sqlite_version"
  # apt checked the files against the signed index; dpkg-source checks them against the .dsc and
  # applies Debian's patches (its CVE fixes among them).
  quietly dpkg-source -x ./qt6-base_*.dsc qt
  quietly dpkg-source -x ./sqlite3_*.dsc sqlite
  touch fetched
fi
[ "${1:-}" = "--fetch" ] && exit 0

log "building Qt $qt_version and SQLite $sqlite_version for Windows into $prefix (once per recipe; about 35 minutes on 2 idle cores)"
rm -rf "$prefix" "$work/build-qt"
mkdir -p "$prefix"
cd "$work"

# SQLite: its configure cannot cross-build for Windows, so it generates the amalgamation natively and
# MinGW compiles that, with Debian's options and the full-text modules.
(
  cd sqlite
  make distclean >/dev/null 2>&1 || true
  ./configure --enable-fts5 >/dev/null
  make -j"$(nproc)" sqlite3.c >/dev/null
  mkdir -p "$prefix/sqlite/include" "$prefix/sqlite/lib" "$prefix/sqlite/bin"
  x86_64-w64-mingw32-gcc-posix -O2 -fno-strict-aliasing -shared \
    -DSQLITE_API='__declspec(dllexport)' \
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS \
    -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_ENABLE_JSON1 \
    -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 \
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_MAX_VARIABLE_NUMBER=250000 \
    sqlite3.c -o "$prefix/sqlite/bin/sqlite3.dll" -Wl,--out-implib,"$prefix/sqlite/lib/libsqlite3.dll.a" \
    -static-libgcc
  cp sqlite3.h sqlite3ext.h "$prefix/sqlite/include/"
)
log "SQLite done"

# Qt: only what a Widgets application with its tests needs. Host tools (moc, rcc, uic) are Debian's.
# Debian's tarball leaves out the tablet (wintab) headers: no tablet events. With OpenGL off the
# Windows plug-in must not fall back to dynamic GL either.
cmake -G Ninja -S qt -B build-qt \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-deps.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix/qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_concurrent=ON -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF \
  -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF >build-qt.log 2>&1 || { tail -n 40 build-qt.log >&2; exit 1; }
cmake --build build-qt -- -j"$(nproc)" >>build-qt.log 2>&1 || { grep -B2 -A20 'FAILED' build-qt.log | head -n 80 >&2; exit 1; }
cmake --install build-qt >/dev/null
log "Qt done"

cd "$cache"
rm -rf "$work"
touch "$prefix/complete"
echo "$prefix"
