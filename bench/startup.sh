#!/bin/bash
# Start-up of the program on an X display (Xvfb, trayer as the status area) in a private
# session bus, with an empty store and with 10,000 triggers: the time from exec to the
# status item in the tray, the resident memory once the start has settled, and whether
# the web engine, QML or OpenGL were loaded although no window is open. Each case runs
# PVL_BENCH_RUNS times (default 5), alternating; the medians are reported.
#
#   bench/startup.sh [path/to/pivolan]          (default: build/src/pivolan/pivolan)
# The store writer is build/bench/pvl_startup_store (PVL_STARTUP_STORE to change).
# Budgets: status item within 1 s with 10k triggers; resident memory at most 80 MB
# empty and 100 MB with 10k triggers; none of those libraries loaded.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PIVOLAN="${1:-$ROOT/build/src/pivolan/pivolan}"
STORE_WRITER="${PVL_STARTUP_STORE:-$ROOT/build/bench/pvl_startup_store}"
RUNS="${PVL_BENCH_RUNS:-5}"
SETTLE_SECONDS="${PVL_BENCH_SETTLE:-3}"
for tool in Xvfb trayer xdotool xwininfo dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
[ -x "$PIVOLAN" ] || { echo "no program at $PIVOLAN" >&2; exit 2; }
[ -x "$STORE_WRITER" ] || { echo "no store writer at $STORE_WRITER" >&2; exit 2; }

# Everything below runs inside a session bus of its own.
if [ -z "${PVL_STARTUP_IN_SESSION:-}" ]; then
  export PVL_STARTUP_IN_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

WORK="$(mktemp -d)"
XVFB_PID=""
TRAY_PID=""
PIVOLAN_PID=""
cleanup() {
  for pid in $PIVOLAN_PID $TRAY_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display number nobody uses.
DISPLAY_NUMBER=$(python3 -c '
import os
n = 90
while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
    n += 1
print(n)')
export DISPLAY=":$DISPLAY_NUMBER"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.out" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
trayer --edge top --align left --widthtype pixel --width 96 --heighttype pixel --height 32 \
  --SetDockType true --transparent false >"$WORK/trayer.out" 2>&1 &
TRAY_PID=$!
xdotool search --sync --classname trayer >/dev/null
# The tray's panel: the program's icon docks there, a window of the program's class.
PANEL=$(xdotool search --sync --classname '^panel$' | head -1)
icon_docked() { xwininfo -tree -id "$PANEL" 2>/dev/null | grep -q '("pivolan"'; }

# One start: prints "<ms to status item> <resident kB> <libraries>".
start_once() {
  local triggers="$1" home="$WORK/home-$1-$2"
  mkdir -p "$home/config" "$home/data"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  # A start as every start after the first: the first start's permission checks done.
  mkdir -p "$XDG_CONFIG_HOME/Pivolan"
  cat > "$XDG_CONFIG_HOME/Pivolan/com.diduzuro.Pivolan.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>PVLDisableAcccessibilityCheck</key><true/>
<key>PVLDidCheckScreenRecording</key><true/>
</dict></plist>
PLIST
  if [ "$triggers" -gt 0 ]; then
    "$STORE_WRITER" "$triggers" >"$WORK/writer.out" 2>&1 || { cat "$WORK/writer.out" >&2; return 1; }
  fi
  local start end
  start=$(date +%s%N)
  QT_QPA_PLATFORM=xcb "$PIVOLAN" >"$WORK/pivolan-$triggers-$2.out" 2>&1 &
  PIVOLAN_PID=$!
  end=""
  for _ in $(seq 1 3000); do
    if icon_docked; then end=$(date +%s%N); break; fi
    kill -0 "$PIVOLAN_PID" 2>/dev/null || break
    sleep 0.002
  done
  [ -n "$end" ] || { echo "no status item (see $WORK/pivolan-$triggers-$2.out)" >&2; cat "$WORK/pivolan-$triggers-$2.out" >&2; return 1; }
  sleep "$SETTLE_SECONDS"
  local rss libs
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$PIVOLAN_PID/status")
  # Where the resident memory is: the largest mappings by file (kB).
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "") ? "[anonymous]" : $6} /^Rss:/ {rss[name] += $2}
       END {for (n in rss) print rss[n], n}' "/proc/$PIVOLAN_PID/smaps" | sort -rn | head -8 >"$WORK/largest-$triggers"
  # The web engine, Qt Quick and QML's models, and any graphics driver (Mesa's GLX and EGL
  # vendors, the DRI drivers, LLVM under llvmpipe). QtGui links the GL dispatch stubs
  # (libGLX, libEGL, libOpenGL), which load no driver by themselves; libQt6Qml carries
  # the JavaScript engine of in-process script actions and is linked for it.
  libs=$(awk '{print $6}' "/proc/$PIVOLAN_PID/maps" \
    | grep -E 'libQt6WebEngine|libQt6QmlModels|libQt6Quick|libGLX_|libEGL_|_dri\.so|libLLVM|libgallium' \
    | xargs -r -n1 basename | sed -E 's/\.so.*//' | sort -u | tr '\n' ' ' || true)
  kill "$PIVOLAN_PID" 2>/dev/null && wait "$PIVOLAN_PID" 2>/dev/null || true
  PIVOLAN_PID=""
  # The tray empties again before the next start.
  for _ in $(seq 1 500); do icon_docked || break; sleep 0.01; done
  echo "$(( (end - start) / 1000000 )) $rss ${libs:-none}"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

declare -A MS RSS LIBS
for run in $(seq 1 "$RUNS"); do
  for triggers in 0 10000; do
    read -r ms rss libs < <(start_once "$triggers" "$run")
    MS[$triggers]+="$ms "
    RSS[$triggers]+="$rss "
    LIBS[$triggers]="$libs"
    echo "run $run, $triggers triggers: $ms ms to the status item, $(( rss / 1024 )) MB resident, loaded: $libs"
  done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for triggers in 0 10000; do
  ms=$(echo "${MS[$triggers]}" | tr ' ' '\n' | grep . | median)
  rss=$(echo "${RSS[$triggers]}" | tr ' ' '\n' | grep . | median)
  echo "$triggers triggers: median $ms ms from exec to the status item, $(( rss / 1024 )) MB resident; loaded: ${LIBS[$triggers]}"
  echo "  largest resident mappings of the last run (kB):"
  sed 's/^/    /' "$WORK/largest-$triggers"
  budget=$([ "$triggers" -eq 0 ] && echo 80 || echo 100)
  if [ $(( rss / 1024 )) -gt "$budget" ]; then echo "BUDGET MISSED: resident memory above $budget MB" >&2; status=1; fi
  if [ "$triggers" -gt 0 ] && [ "$ms" -gt 1000 ]; then echo "BUDGET MISSED: status item after 1 s" >&2; status=1; fi
  if [ "${LIBS[$triggers]}" != "none" ]; then echo "BUDGET MISSED: libraries loaded before a window needs them" >&2; status=1; fi
done
exit $status
