#!/usr/bin/env bash
# The Windows build under Wine, on an X server of its own (Wine needs a display to create windows):
#  1. the executable's checks with a stand-in engine, and the logic suites built for Windows;
#  2. the real Quorvia.exe as deployed: through the gate into a root (its dialog answered with the keyboard),
#     the view a child window of the executable's, a click and keys reaching the search, an ENEX export
#     imported through the real file dialog, its notes listed (screenshot: build-windows/e2e.png);
#  3. the installer: silent install, the installed program up to the gate, the uninstaller while it runs
#     (it closes the program first), nothing left.
# Three closes after a minute of idling (the program, again, the installed one) each end the process
# with exit code 0 within 5 s: Qt's worker threads retire after 30 s idle, which once kept the process
# from ending. The three waits run one after the other: instances at the same time would share one
# profile's workspace and notes database, and a prefix each costs about as much as the wait.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
# Not a process substitution: its exit status would be lost.
downloads_list=$(mktemp)
./scripts/package-windows.sh >"$downloads_list" || { rm -f "$downloads_list"; echo "test-windows: FAILED: packaging" >&2; exit 1; }
mapfile -t downloads <"$downloads_list"
rm -f "$downloads_list"
setup=${downloads[1]}

wine=/usr/lib/wine/wine64
export WINEPREFIX="$repo/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no offer to install .NET or HTML support
work=$(mktemp -d)
# The Windows form of a path on this machine (Wine's drive Z: is /).
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
fail() { echo "test-windows: FAILED: $*" >&2; exit 1; }
step() { echo "test-windows: $*" >&2; }

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# A fresh prefix for every run, made like a Windows user's: real folders (Wine links Documents and
# the like to the Unix home, which the app rightly refuses as a root), a Korean font (Wine has none),
# QtTest's output on standard error (Wine passes no QT_ variable through), unmanaged windows
# (no wait for a window manager).
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || fail "wineserver did not start"
"$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot -i failed"
user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
[ -n "$user_dir" ] || fail "the prefix has no user folder"
for link in "$user_dir"/*; do
  if [ -L "$link" ]; then
    rm "$link" || fail "cannot remove $link"
    mkdir "$link" || fail "cannot make $link"
  fi
done
cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/" || fail "no Korean font"
"$wine" reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null 2>&1 || fail "reg add failed"
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || fail "reg add failed"
"$wine" wineboot -u >/dev/null 2>&1 || fail "wineboot -u failed" # the environment above applies from now

step "the executable's checks (stand-in engine)"
ctest --test-dir build-windows-runner --output-on-failure || fail "the executable's checks failed"
step "the logic suites built for Windows"
deps=$(./scripts/windows-deps.sh) || fail "the Windows libraries did not build"
documents=$(./scripts/windows-document-deps.sh) || fail "the Windows document libraries did not build"
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)") || fail "no MinGW runtime"
# Cases that cannot hold under Wine skip themselves with the reason (README, "Windows").
WINEPATH="Z:$deps/qt/bin;Z:$deps/sqlite/bin;Z:$documents/bin;Z:$runtime;Z:/usr/x86_64-w64-mingw32/lib" \
  ctest --test-dir build-windows --output-on-failure || fail "suites failed under Wine"

# --- The real program as a user starts it.
documents="$user_dir/Documents"
localdata="$user_dir/AppData/Local"
dump=$work/ui.txt

# Waits until the program's widget dump has a line with $1.
wait_for_shown() {
  for _ in $(seq 300); do
    grep -qF -- "$1" "$dump" 2>/dev/null && return 0
    kill -0 "$app" 2>/dev/null || { cat "$work/app.log" >&2; fail "Quorvia ended before showing '$1'"; }
    sleep 0.2
  done
  cat "$dump" "$work/app.log" >&2 2>/dev/null
  fail "Quorvia did not show '$1' within 60 s"
}
# Waits until the program's widget dump no longer has a line with $1.
wait_for_gone() {
  for _ in $(seq 150); do
    grep -qF -- "$1" "$dump" 2>/dev/null || return 0
    sleep 0.2
  done
  fail "Quorvia still shows '$1' after 30 s"
}
# Moves the keyboard focus with Tab until the button $1 has it.
tab_to_button() {
  for _ in $(seq 20); do
    grep -qxF -- "focus|button|$1" "$dump" 2>/dev/null && return 0
    xdotool key Tab
    sleep 0.6   # the dump is written every half second
  done
  fail "Tab never reached the button '$1'"
}
# Clicks the middle of the first shown widget whose line begins with $1 (kind|text).
click() {
  local line x y w h
  line=$(grep -F -- "$1" "$dump" | head -n1)
  [ -n "$line" ] || fail "nothing shown as '$1'"
  IFS=, read -r x y w h <<<"${line##*|}"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
# Leaves the program alone for a minute, then closes it: it must end within 5 s.
close_after_idle() {
  step "a close after 60 s idle"
  sleep 60
  close_app 5
}
# Starts a Quorvia.exe (Windows path) with the widget dump on.
start_app() {
  rm -f "$dump"
  QUORVIA_UI_DUMP="$(windows_path "$dump")" "$wine" "$1" >"$work/app.log" 2>&1 &
  app=$!
}
# Closes the program's window as the user does (WM_CLOSE) and checks that it exits with 0 within $1 s
# (30 unless given).
close_app() {
  local limit=${1:-30}
  "$wine" taskkill /im Quorvia.exe >/dev/null 2>&1 || true
  local status=0
  for _ in $(seq $((limit * 10))); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "Quorvia still runs $limit s after its window was closed"
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "Quorvia ended with $status"; }
}

step "Quorvia.exe: the gate, a new root (Enter on the focused button), the view, keys, an ENEX import"
cp tests/data/three-notes.enex "$work/export.enex"
start_app "$(windows_path "$repo/build-windows/deploy/Quorvia.exe")"
wait_for_shown 'window|로컬 루트 폴더 만들기|'
wait_for_shown 'label|Documents 아래에 만들 폴더 이름을 정하세요.'
tab_to_button '폴더 생성'
xdotool key Return
wait_for_shown 'label|ENEX 보관함|'
"$wine" "$(windows_path "$repo/build-windows-runner/runner_tests.exe")" view_styles >&2 \
  || fail "the view is not a child window that fills the executable's window"
# A click and typing reach the search field inside the view; Escape empties it; Ctrl+F brings the
# focus back to it from elsewhere.
search='루트 안 제목·본문·태그 검색'
click "field|$search|"
wait_for_shown "focus|field|$search"
xdotool type --delay 120 'abc'
wait_for_shown 'field|abc|'
xdotool key Escape
wait_for_shown "field|$search|"
xdotool key Tab
wait_for_gone "focus|field|$search"
xdotool key ctrl+f
wait_for_shown "focus|field|$search"
[ -d "$documents/Quorvia/ENEX" ] || fail "no root at $documents/Quorvia"
[ -n "$(find "$documents/Quorvia" -name 'notes.sqlite' -print -quit)" ] || fail "no notes database under the root"
windows_before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
click 'button|ENEX 가져오기|'
# Wine's own file dialog, a new window whose file-name field has the focus once it has the keyboard.
dialog=
for _ in $(seq 150); do
  dialog=$(comm -13 <(echo "$windows_before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -n1)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || fail "no file dialog"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 120 "$(windows_path "$work/export.enex")"
xdotool key Return
for _ in $(seq 150); do
  cmp -s "$work/export.enex" "$documents/Quorvia/ENEX/export.enex" && break
  sleep 0.2
done
cmp -s "$work/export.enex" "$documents/Quorvia/ENEX/export.enex" || fail "the export was not copied into the root"
wait_for_shown 'label|노트 3개|'
wait_for_shown 'row|회의록 & 메모'
ffmpeg -v error -y -f x11grab -video_size 1600x1000 -i "$DISPLAY" -frames:v 1 build-windows/e2e.png \
  || step "no screenshot (ffmpeg's x11grab failed)"
close_after_idle
grep -q '"root"' "$localdata/Quorvia/workspace.json" || fail "the root was not remembered"
step "Quorvia.exe again, into the remembered root"
start_app "$(windows_path "$repo/build-windows/deploy/Quorvia.exe")"
wait_for_shown 'button|ENEX 가져오기|'
close_after_idle

step "the installer: silent install, start, silent uninstall"
"$wine" "$(windows_path "$setup")" /S >/dev/null 2>&1 || fail "the installer failed"
installed="$localdata/Programs/Quorvia"
[ -f "$installed/Quorvia.exe" ] && [ -f "$installed/data/app.so" ] && [ -f "$installed/platforms/qwindows.dll" ] \
  || fail "the installer left no program in $installed"
find "$user_dir" -name 'Quorvia.lnk' | grep -q . || fail "no Start-menu shortcut"
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvia' /v UninstallString >/dev/null 2>&1 \
  || fail "no uninstall entry"
rm -f "$localdata/Quorvia/workspace.json"   # the gate again
installed_exe='C:\users\'"$(basename "$user_dir")"'\AppData\Local\Programs\Quorvia\Quorvia.exe'
start_app "$installed_exe"
wait_for_shown 'window|로컬 루트 폴더 만들기|'
close_after_idle
# Uninstalled while the program runs: the uninstaller closes it first (silently, its question's
# answer is to close), and the program ends with 0.
start_app "$installed_exe"
wait_for_shown 'window|로컬 루트 폴더 만들기|'
"$wine" "C:\\users\\$(basename "$user_dir")\\AppData\\Local\\Programs\\Quorvia\\uninstall.exe" /S >/dev/null 2>&1 || true
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the uninstaller left Quorvia running"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "Quorvia ended with $status when the uninstaller closed it"
# The uninstaller copies itself away and returns at once: wait for the folder to go.
for _ in $(seq 300); do [ -e "$installed" ] || break; sleep 0.1; done
[ -e "$installed" ] && fail "the uninstaller left $(find "$installed" | head -n5 | tr '\n' ' ')"
find "$user_dir" -name 'Quorvia.lnk' | grep -q . && fail "the Start-menu shortcut is left"
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvia' >/dev/null 2>&1 \
  && fail "the uninstall entry is left"
[ -d "$documents/Quorvia/ENEX" ] || fail "uninstalling removed the user's root"
step "passed"
