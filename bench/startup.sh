#!/bin/bash
# Start-up of the program on an X display (Xvfb, trayer as the status area) in a private
# session bus, with an empty store and with 10,000 triggers: the time from exec to the
# status item in the tray, the launch handler's own time (from the log's "DIDLaunch START"
# and "DIDLaunch END" lines), the resident memory once the start has settled, and whether
# the web engine, QML or OpenGL were loaded although no window is open. Each case runs
# PVL_BENCH_RUNS times (default 5), alternating; the medians are reported.
#
#   bench/startup.sh [path/to/pivolan]          (default: build/src/pivolan/pivolan)
# The store writer is build/bench/pvl_startup_store (PVL_STARTUP_STORE to change).
# Budgets: status item within 1 s and the launch handler within 300 ms with 10k
# triggers; resident memory at most 80 MB
# empty and 100 MB with 10k triggers; none of those libraries loaded.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PIVOLAN="${1:-$ROOT/build/src/pivolan/pivolan}"
STORE_WRITER="${PVL_STARTUP_STORE:-$ROOT/build/bench/pvl_startup_store}"
RUNS="${PVL_BENCH_RUNS:-5}"
SETTLE_SECONDS="${PVL_BENCH_SETTLE:-3}"
source "$ROOT/bench/pvl_bench_lib.sh"
pvl_bench_need Xvfb xdpyinfo trayer xdotool xwininfo dbus-run-session python3 "$PIVOLAN" "$STORE_WRITER"
# Everything below runs inside a session bus of its own.
pvl_bench_in_session "$0" "$@"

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

pvl_bench_start_xvfb 90 "$WORK/xvfb.out"
XVFB_PID=$PVL_XVFB_PID
export DISPLAY="$PVL_XVFB_DISPLAY"
trayer --edge top --align left --widthtype pixel --width 96 --heighttype pixel --height 32 \
  --SetDockType true --transparent false >"$WORK/trayer.out" 2>&1 &
TRAY_PID=$!
xdotool search --sync --classname trayer >/dev/null
# The tray's panel: the program's icon docks there, a window of the program's class.
PANEL=$(xdotool search --sync --classname '^panel$' | head -1)
icon_docked() { xwininfo -tree -id "$PANEL" 2>/dev/null | grep -q '("pivolan"'; }

# The launch handler's time in ms, from the time stamps (seconds, the first field) of its
# first and last log lines; -1 when the log lacks either.
launch_handler_ms() {
  cat "$1"/Pivolan/Logs/*.log 2>/dev/null | awk -F'|' '
    /\|DIDLaunch START\|/ {start = $1}
    /\|DIDLaunch END / {end = $1}
    END {if (start == "" || end == "") print -1; else printf "%d\n", (end - start) * 1000 + 0.5}'
}

# One start: prints "<ms to status item> <resident kB> <launch handler ms> <libraries>".
start_once() {
  local triggers="$1"
  pvl_bench_program_home "$WORK/home-$1-$2"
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
  echo "$(( (end - start) / 1000000 )) $rss $(launch_handler_ms "$XDG_DATA_HOME") ${libs:-none}"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

declare -A MS RSS LAUNCH LIBS
for run in $(seq 1 "$RUNS"); do
  for triggers in 0 10000; do
    read -r ms rss launch libs < <(start_once "$triggers" "$run")
    MS[$triggers]+="$ms "
    RSS[$triggers]+="$rss "
    LAUNCH[$triggers]+="$launch "
    LIBS[$triggers]="$libs"
    echo "run $run, $triggers triggers: $ms ms to the status item, launch handler $launch ms, $(( rss / 1024 )) MB resident, loaded: $libs"
  done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for triggers in 0 10000; do
  ms=$(echo "${MS[$triggers]}" | tr ' ' '\n' | grep . | median)
  rss=$(echo "${RSS[$triggers]}" | tr ' ' '\n' | grep . | median)
  launch=$(echo "${LAUNCH[$triggers]}" | tr ' ' '\n' | grep . | median)
  echo "$triggers triggers: median $ms ms from exec to the status item, launch handler $launch ms, $(( rss / 1024 )) MB resident; loaded: ${LIBS[$triggers]}"
  echo "  largest resident mappings of the last run (kB):"
  sed 's/^/    /' "$WORK/largest-$triggers"
  budget=$([ "$triggers" -eq 0 ] && echo 80 || echo 100)
  if [ $(( rss / 1024 )) -gt "$budget" ]; then echo "BUDGET MISSED: resident memory above $budget MB" >&2; status=1; fi
  if [ "$triggers" -gt 0 ] && [ "$ms" -gt 1000 ]; then echo "BUDGET MISSED: status item after 1 s" >&2; status=1; fi
  if [ "$triggers" -gt 0 ] && { [ "$launch" -lt 0 ] || [ "$launch" -gt 300 ]; }; then
    echo "BUDGET MISSED: launch handler above 300 ms (or not in the log)" >&2; status=1
  fi
  if [ "${LIBS[$triggers]}" != "none" ]; then echo "BUDGET MISSED: libraries loaded before a window needs them" >&2; status=1; fi
done
exit $status
