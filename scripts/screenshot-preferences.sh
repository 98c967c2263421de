#!/usr/bin/env bash
# Takes docs/preferences.png: the preferences window of the built program as a new user
# sees it at the first start, on a private X display (Xvfb with openbox) and session bus,
# with a fresh home folder. Build first (./scripts/run.sh or ./scripts/test.sh).
#   ./scripts/screenshot-preferences.sh [output.png]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PVL_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD_DIR/src/pivolan/pivolan"
OUT="$(realpath -m "${1:-$ROOT/docs/preferences.png}")"
[ -x "$PROGRAM" ] || { echo "$PROGRAM is not built yet" >&2; exit 1; }

# A private session bus for the program and its helpers.
if [ -z "${PVL_SCREENSHOT_BUS:-}" ]; then
  PVL_SCREENSHOT_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp -noreset >/dev/null 2>&1 &
PIDS+=($!)
read -r -t 30 number <&3
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
PIDS+=($!)

export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
"$PROGRAM" >"$WORK/program.log" 2>&1 &
PIDS+=($!)

window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Pivolan Preferences$' | head -n 1)"
# Other windows of the program that opened with it (drawn black here, where Xvfb has no
# GL) are set aside so that they do not cover the shot.
for other in $(xdotool search --onlyvisible --name '^Pivolan$' || true); do
  xdotool windowminimize "$other" || true
done
xdotool windowactivate --sync "$window"
# The window draws its lists once the store has loaded: take shots until two agree.
previous=""
for _ in $(seq 1 20); do
  xwd -id "$window" -silent -out "$WORK/window.xwd"
  current="$(md5sum <"$WORK/window.xwd")"
  [ "$current" = "$previous" ] && break
  previous="$current"
  sleep 0.5
done
mkdir -p "$(dirname "$OUT")"
/usr/bin/convert "$WORK/window.xwd" -strip PNG8:"$OUT"
echo "$OUT: $(stat -c %s "$OUT") bytes"
