#!/usr/bin/env bash
# Builds the Debian package (or takes the .deb given as argument), checks its contents, installs it
# on this machine, starts the installed `quorvia` from the path on an X server of its own with a
# temporary profile, waits for the workspace gate, closes the application as a user would and
# removes the package again. Every package that the installation added is purged again, also when a
# step fails, so the machine's packages end as they began.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
step() { echo "test-package: $*" >&2; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt_get() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
is_installed() { dpkg-query -W -f='${db:Status-Abbrev}' quorvia 2>/dev/null | grep -q '^ii'; }

# What the package must hold, and nothing more: no test, helper or benchmark slips in.
expected_files() {
  cat <<'EOF'
./usr/bin/quorvia -> ../lib/quorvia/Quorvia
./usr/lib/quorvia/Quorvia
./usr/lib/quorvia/data/app.so
./usr/lib/quorvia/quorvia-extract
./usr/lib/quorvia/quorvia_engine.so
./usr/share/applications/quorvia.desktop
./usr/share/doc/quorvia/changelog.gz
./usr/share/doc/quorvia/copyright
./usr/share/man/man1/quorvia.1.gz
EOF
  for size in 16 32 48 64 128 256; do
    echo "./usr/share/icons/hicolor/${size}x${size}/apps/quorvia.png"
  done
}

check_contents() {
  local deb=$1 listed
  listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort)
  diff <(expected_files | sort) <(echo "$listed") >&2 || fail "the package's files differ from the expected list (< expected, > packaged)"
  local depends recommends
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  # libssl3: libcrypto decrypts distribution HWP documents in the helper; libtesseract5 reads scans.
  for library in libqt6widgets6 libsqlite3-0 libssl3 libtesseract5; do
    [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
  done
  # QCoro is used through its headers alone: no library of it to depend on.
  [[ $depends != *qcoro* ]] || fail "Depends names QCoro, whose library nothing links: $depends"
  [[ $recommends == *ffmpeg* ]] || fail "Recommends lacks ffmpeg: $recommends"
  [[ $recommends == *tesseract-ocr-kor* && $recommends == *tesseract-ocr-eng* ]] ||
    fail "Recommends lacks Tesseract's Korean and English data: $recommends"
  # Run paths only relative to the binary itself: nothing of the build tree.
  mkdir -p "$work/unpacked"
  dpkg-deb -x "$deb" "$work/unpacked"
  local binary paths
  for binary in "$work"/unpacked/usr/lib/quorvia/Quorvia "$work"/unpacked/usr/lib/quorvia/*.so "$work"/unpacked/usr/lib/quorvia/data/*.so; do
    paths=$(readelf -d "$binary" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    # shellcheck disable=SC2016  # the literal $ORIGIN
    if [ -n "$paths" ] && [ "$paths" != '$ORIGIN' ]; then
      fail "${binary#"$work/unpacked"} has the run path '$paths'"
    fi
  done
  lintian --fail-on error "$deb" >&2 || fail "lintian reports errors"
}

# Removes the package and purges whatever its installation brought along; safe to call twice.
remove_package() {
  if is_installed; then
    apt_get purge quorvia >&2 || return 1
  fi
  [ -f "$work/before" ] || return 0
  local added
  added=$(comm -13 "$work/before" <(installed_packages))
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086  # one name a word
    apt_get purge $added >&2 || return 1
  fi
  ! is_installed && [ ! -e /usr/lib/quorvia ] && [ ! -L /usr/bin/quorvia ]
}

cleanup() {
  local status=$?
  set +e
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  if ! remove_package; then
    echo "test-package: FAILED: could not remove the package again; this machine is left changed" >&2
    status=1
  fi
  rm -rf "$work"
  exit "$status"
}

start_x_server() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

# The installed program from the path, from another folder, with nothing of this shell's environment
# (no library path, no Qt platform): everything it writes goes into the temporary profile.
start_installed_app() {
  local home=$work/home
  mkdir -p "$home" "$work/runtime"
  chmod 700 "$work/runtime"
  local path=/usr/local/bin:/usr/bin:/bin
  [ "$(PATH=$path command -v quorvia)" = /usr/bin/quorvia ] || fail "quorvia is not /usr/bin/quorvia on the path"
  (cd "$work" && exec env -i PATH="$path" LANG=C.UTF-8 DISPLAY="$DISPLAY" HOME="$home" USERPROFILE="$home" \
    LOCALAPPDATA="$home/AppData/Local" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" QUORVIA_UI_DUMP="$work/ui.txt" \
    quorvia >"$work/app.log" 2>&1) &
  app=$!
}

# Waits until the application's widget dump has a line that begins with $1.
wait_for_shown() {
  for _ in $(seq 150); do
    grep -qF -- "$1" "$work/ui.txt" 2>/dev/null && return 0
    kill -0 "$app" 2>/dev/null || { cat "$work/app.log" >&2; fail "quorvia ended before showing '$1'"; }
    sleep 0.2
  done
  cat "$work/ui.txt" "$work/app.log" >&2 2>/dev/null
  fail "quorvia did not show '$1' within 30 s"
}

# The gate's root dialog is modal: it is closed first (as "later"), then the main window.
close_app() {
  local main window
  main=$(xdotool search --all --onlyvisible --pid "$app" --name '^Quorvia$') || fail "no window named Quorvia"
  for window in $(xdotool search --onlyvisible --pid "$app"); do
    [ "$window" = "$main" ] || ./scripts/x-close-window.py "$window" || fail "could not close the dialog"
  done
  for _ in $(seq 50); do
    grep -qF 'window|로컬 루트 폴더 만들기|' "$work/ui.txt" || break
    sleep 0.2
  done
  grep -qF 'window|로컬 루트 폴더 만들기|' "$work/ui.txt" && fail "the root dialog did not close"
  ./scripts/x-close-window.py "$main" || fail "could not close the main window"
  local status=0
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "quorvia still runs 10 s after its window was closed"
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "quorvia ended with $status"; }
  ! grep -q "Failed" "$work/app.log" || { cat "$work/app.log" >&2; fail "quorvia reported a failure"; }
}

main() {
  local deb=${1:-}
  if [ -z "$deb" ]; then
    step "building the package"
    deb=$(./scripts/package.sh | tail -n1)
  fi
  [ -f "$deb" ] || fail "no package at '$deb'"
  deb=$(realpath "$deb")
  is_installed && fail "quorvia is installed already; this test installs and removes its own: remove it first"
  work=$(mktemp -d)
  trap cleanup EXIT
  # Interrupted, too, it ends through cleanup.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  step "checking $deb"
  check_contents "$deb"
  installed_packages >"$work/before"
  step "installing it"
  apt_get install "$deb" >&2 || fail "apt-get could not install the package"
  is_installed || fail "the package is not installed after apt-get"
  step "starting the installed quorvia"
  start_x_server
  start_installed_app
  wait_for_shown 'window|Quorvia|'
  wait_for_shown 'label|Quorvia 루트 폴더 설정|'
  wait_for_shown 'window|로컬 루트 폴더 만들기|'
  step "closing it"
  close_app
  step "removing the package"
  remove_package || fail "could not remove the package again"
  step "passed"
}

main "$@"
