#!/usr/bin/env bash
# Builds the libraries that read documents on Windows (zlib, FreeType, libzip, Poppler with its Qt 6
# frontend, Leptonica and Tesseract for scanned pages) for x86_64-w64-mingw32 from Debian's own source packages, as DLLs with import libraries, into
# one prefix (bin/ DLLs, lib/ import libraries with CMake and pkg-config files, include/). A machine builds
# them once: the prefix is named by a hash of the recipe (this script, the toolchain, the source versions,
# the Qt prefix Poppler's frontend links) and kept. Prints the prefix on stdout; progress goes to stderr.
# With --fetch it only fetches and unpacks the sources (the part that uses apt).
#   QUORVIA_WINDOWS_DOCUMENT_DEPS  where prefixes are kept (default ~/.cache/quorvia-windows-document-deps)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
log() { echo "windows-document-deps: $*" >&2; }
. "$repo/scripts/deps-lib.sh"

cache="${QUORVIA_WINDOWS_DOCUMENT_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvia-windows-document-deps}"

# windows-deps.sh adds apt's source entries, and Poppler's Qt 6 frontend links the Qt it builds.
if [ "${1:-}" = "--fetch" ]; then
  ./scripts/windows-deps.sh --fetch >/dev/null
else
  qt="$(./scripts/windows-deps.sh)/qt"
fi

packages=(zlib freetype libzip poppler leptonlib tesseract)
newest() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n1; }
versions=""
for p in "${packages[@]}"; do versions+="$p $(newest "$p") "; done

# Comments are no part of the recipe. The sources depend on all but the Qt prefix, so --fetch, which
# does not build Qt, can name their folder.
srchash=$( {
  grep -hv '^\s*#' "$repo/scripts/windows-document-deps.sh" "$repo/scripts/deps-lib.sh" "$repo/cmake/mingw-w64-deps.cmake"
  echo "$versions"
  x86_64-w64-mingw32-g++-posix --version | head -n1
} | sha256sum | cut -c1-16)
work="$cache/work-documents-$srchash"

if [ "${1:-}" != "--fetch" ]; then
  hash=$(echo "$srchash $qt" | sha256sum | cut -c1-16)
  prefix="$cache/documents-$hash"
  if [ -e "$prefix/complete" ]; then
    echo "$prefix"
    exit 0
  fi
fi
# The sources' folder and the prefix are this recipe's alone while it runs.
lock_recipe "$cache" "documents-$srchash"
if [ "${1:-}" != "--fetch" ] && [ -e "$prefix/complete" ]; then
  echo "$prefix"   # built by the run that held the lock
  exit 0
fi

# The newest version that can be downloaded: a mirror may lack a security update's files (bookworm's zlib
# +deb12u1, whose only change is to minizip, which is not built here).
fetch() {
  local v
  for v in $(apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -Vru); do
    # apt's download user cannot write here; as root it fetches unsandboxed, which apt reports as a
    # notice: its output is shown only when it fails.
    if quietly apt-get source -qq --download-only "$1=$v"; then
      # apt checked the files against the signed index; dpkg-source checks them against the .dsc and
      # applies Debian's patches (its CVE fixes among them).
      quietly dpkg-source -x "./$1_${v#*:}.dsc" "$1"
      echo "$1 $v" >>versions
      return 0
    fi
    log "$1 $v could not be downloaded; trying the version before it"
  done
  log "no version of $1 could be downloaded"
  return 1
}
if [ ! -e "$work/fetched" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  for p in "${packages[@]}"; do fetch "$p"; done
  touch fetched
fi
[ "${1:-}" = "--fetch" ] && exit 0

log "building $(paste -sd' ' "$work/versions") for Windows into $prefix (once per recipe)"
rm -rf "$prefix" "$work"/build-*
mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
cd "$work"

# The repository's toolchain, with this prefix and Qt's among the roots that find_package searches.
cat >toolchain.cmake <<EOF
include("$repo/cmake/mingw-w64-deps.cmake")
list(PREPEND CMAKE_FIND_ROOT_PATH "$prefix" "$qt")
EOF
# pkg-config finds only this prefix's files, never the build machine's.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""

build() {  # name, source folder, CMake options...
  local name=$1 src=$2
  shift 2
  cmake -G Ninja -S "$src" -B "build-$name" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON "$@" >"build-$name.log" 2>&1 || { tail -n 40 "build-$name.log" >&2; exit 1; }
  cmake --build "build-$name" -- -j"$(nproc)" >>"build-$name.log" 2>&1 ||
    { grep -B2 -A20 'FAILED' "build-$name.log" | head -n 80 >&2; exit 1; }
  cmake --install "build-$name" >/dev/null
  log "$name done"
}

# zlib: Debian's tarball leaves out win32/ (the DLL's resource script, its .def, the MinGW makefile),
# which zlib's CMake build needs with MinGW, so MinGW compiles the library's sources directly into the
# usual zlib1.dll; with no dllexport in them the linker exports every function.
(
  cd zlib
  x86_64-w64-mingw32-gcc-posix -O2 -shared \
    adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c inflate.c infback.c \
    inftrees.c inffast.c trees.c uncompr.c zutil.c \
    -o "$prefix/bin/zlib1.dll" -Wl,--out-implib,"$prefix/lib/libz.dll.a"
  cp zlib.h zconf.h "$prefix/include/"
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${prefix}/lib|" \
    -e "s|@sharedlibdir@|\${prefix}/lib|; s|@includedir@|\${prefix}/include|; s|@VERSION@|$version|" \
    zlib.pc.in >"$prefix/lib/pkgconfig/zlib.pc"
)
log "zlib done"

# FreeType: gzip-compressed fonts through this zlib, rather than its own copy; nothing else.
build freetype freetype -DFT_REQUIRE_ZLIB=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON

# libzip: deflate only, and no encryption (1.7.3 has no zstd support to turn off).
build libzip libzip -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

# Poppler: the core and the Qt 6 frontend, text and Splash rendering, no image codecs but its own: its
# built-in JPEG and JPEG 2000 decoders draw the pages of scans, which are mostly stored so.
# 22.12 names colour management ENABLE_CMS and has no GPGME; the optional libraries are WITH_<package>.
# The pregenerated font width tables, not gperf, which would rewrite them in the source folder.
build poppler poppler \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DENABLE_QT6=ON -DENABLE_QT5=OFF -DENABLE_CPP=OFF -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF \
  -DENABLE_UTILS=OFF -DENABLE_BOOST=OFF -DENABLE_LIBOPENJPEG=unmaintained -DENABLE_DCTDECODER=unmaintained -DENABLE_CMS=none \
  -DENABLE_LIBCURL=OFF -DENABLE_ZLIB=ON -DFONT_CONFIGURATION=win32 \
  -DWITH_Cairo=OFF -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF \
  -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF \
  -DRUN_GPERF_IF_PRESENT=OFF

# Leptonica: only what Tesseract asks of it for a page in memory; no image codecs, none of its programs.
build leptonica leptonlib -DSW_BUILD=OFF -DBUILD_PROG=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON

# Tesseract: the library and its LSTM engine (vector units chosen at run time), without OpenMP, curl,
# libarchive, its viewer or the training tools. Its CMake links "Ws2_32", which the MinGW libraries on a
# case-sensitive file system spell ws2_32.
sed -i 's/\bWs2_32\b/ws2_32/' tesseract/CMakeLists.txt
build tesseract tesseract -DSW_BUILD=OFF -DOPENMP_BUILD=OFF -DGRAPHICS_DISABLED=ON -DBUILD_TRAINING_TOOLS=OFF \
  -DBUILD_TESTS=OFF -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON -DINSTALL_CONFIGS=OFF -DENABLE_LTO=OFF

cp "$work/versions" "$prefix/versions"
cd "$cache"
rm -rf "$work"
touch "$prefix/complete"
echo "$prefix"
