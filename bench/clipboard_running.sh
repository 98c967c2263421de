#!/bin/bash
# The clipboard as the user feels it in the running program, with a history of 50,000
# clips (PVL_BENCH_CLIPS), on an X display (Xvfb, openbox) in a private session bus. The
# program runs with its main-thread stall probe on (PVL_STALL_PROBE_MS: every time the
# main thread does not come back to its event loop for 2 ms or more is logged), and the
# figures come from its log and from /proc:
# - first opening: from the show request (a notification trigger with the clipboard
#   window's action) until the list's first rows are drawn, as the program logs it, and
#   the longest stall from the request until every clip is read;
# - memory: resident memory once every clip is read, less the resident memory before the
#   window was first asked for;
# - search: the longest stall after each of eight typed letters;
# - a recorded copy (xclip, the window closed): the longest stall from the copy until
#   0.6 s after it is in the history, without and with the clipboard widget on the strip;
#   beside it the longest stall of as long a time without any copy (what else the
#   program does meanwhile, which the copy's figure may include).
# Each start is measured PVL_BENCH_RUNS times (default 3); the medians are judged.
# A stall's figure that is judged is the main thread's own hold: the time it did not
# come back to its event loop less the time it was ready to run but waited for a CPU
# (its schedstat), which a loaded machine adds; time it spent blocked (on the disk, the
# X server or another thread) stays in it. The figures as the clock saw them are
# printed beside ("wall"). A start that could not be measured, or a copy the program
# did not record, misses the budget.
#
#   bench/clipboard_running.sh [path/to/pivolan]     (default: build/src/pivolan/pivolan)
# The store writer is build/bench/pvl_clipboard_store (PVL_CLIPBOARD_STORE to change).
# Budgets: first opening within 200 ms with no stall over 50 ms; every keystroke within
# 50 ms; a recorded copy holds the main thread at most 5 ms (also with the widget); at
# most 60 MB more memory than before the list was read.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PIVOLAN="${1:-$ROOT/build/src/pivolan/pivolan}"
STORE_WRITER="${PVL_CLIPBOARD_STORE:-$ROOT/build/bench/pvl_clipboard_store}"
CLIPS="${PVL_BENCH_CLIPS:-50000}"
RUNS="${PVL_BENCH_RUNS:-3}"
source "$ROOT/bench/pvl_bench_lib.sh"
pvl_bench_need Xvfb xdpyinfo openbox xdotool xclip sqlite3 dbus-send awk "$PIVOLAN" "$STORE_WRITER"
pvl_bench_in_session "$0" "$@"

WORK="$(mktemp -d)"
XVFB_PID=""
WM_PID=""
PIVOLAN_PID=""
cleanup() {
  for pid in $PIVOLAN_PID $WM_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

pvl_bench_start_xvfb 95 "$WORK/xvfb.out"
XVFB_PID=$PVL_XVFB_PID
export DISPLAY="$PVL_XVFB_DISPLAY"
openbox >"$WORK/openbox.out" 2>&1 &
WM_PID=$!

now() { date +%s.%N; }
log_lines() { cat "$XDG_DATA_HOME"/Pivolan/Logs/*.log 2>/dev/null || true; }
# Waits up to $2 seconds until the log has a line matching $1; prints the last one.
wait_log() {
  local line
  for _ in $(seq 1 $(($2 * 50))); do
    line=$(log_lines | grep -E "$1" | tail -1 || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$PIVOLAN_PID" 2>/dev/null || break
    sleep 0.02
  done
  echo "nothing in the log matches $1 (see $WORK)" >&2
  return 1
}
# Of the stalls that ended between the times $1 and $2, the longest own hold and the
# longest as the clock saw it (ms, one decimal): "<own> <wall>"; 0 when none.
longest_stall() {
  log_lines | awk -F'|' -v from="$1" -v to="$2" '
    $2 == "STALL" && $1 + 0 >= from + 0 && $1 + 0 <= to + 0 && $3 ~ /^main thread held / {
      split($3, w, " "); own = w[4] - ((w[8] == "of") ? w[6] : 0)
      if (own > max) max = own
      if (w[4] + 0 > wall) wall = w[4] + 0 }
    END { printf "%.1f %.1f\n", max + 0, wall + 0 }'
}
larger() { awk -v a="$1" -v b="$2" 'BEGIN {print (b > a) ? b : a}'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$PIVOLAN_PID/status"; }
clips() { sqlite3 "$XDG_DATA_HOME/Pivolan/PVLClipboardManager.sqlite" "SELECT count(*) FROM PVLClip" 2>/dev/null || echo 0; }
show_window() {
  dbus-send --session --type=signal / org.pivolan.DistributedNotification.Posted \
    string:PVLBench.ShowClipboard string: string:'{}'
}

# One start with the case's store ("plain" or "strip"); prints
# "<opening ms> <opening stall> <memory MB> <worst keystroke stall> <worst copy stall>
# <idle stall>" (own holds), then the opening, keystroke, copy and idle stalls as the
# clock saw them; or "failed <why>" when something could not be measured.
measure_once() {
  local kind="$1" run="$2"
  pvl_bench_program_home "$WORK/home-$kind-$run"
  if [ "$kind" = strip ]; then
    cat >"$XDG_CONFIG_HOME/Pivolan/com.diduzuro.Pivolan.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>PVLDisableAcccessibilityCheck</key><true/>
<key>PVLDidCheckScreenRecording</key><true/>
<key>PVLTouchBarStripEnabled</key><true/>
<key>PVLTouchBarVisible</key><true/>
<key>PVLDismissIfNothingToShow</key><false/>
</dict></plist>
PLIST
  fi
  # shellcheck disable=SC2046 # the case's word, or none
  "$STORE_WRITER" "$CLIPS" $([ "$kind" = strip ] && echo strip) >"$WORK/writer.out" 2>&1 ||
    { cat "$WORK/writer.out" >&2; echo "failed the store was not written"; return; }
  PVL_STALL_PROBE_MS=2 QT_QPA_PLATFORM=xcb "$PIVOLAN" >"$WORK/pivolan-$kind-$run.out" 2>&1 &
  PIVOLAN_PID=$!
  stop() { kill "$PIVOLAN_PID" 2>/dev/null && wait "$PIVOLAN_PID" 2>/dev/null || true; PIVOLAN_PID=""; }
  wait_log '\|DIDLaunch END' 60 >/dev/null || { stop; echo "failed the program did not finish its launch"; return; }
  sleep 3
  # Nothing else runs on the display: the preferences window the program may open at
  # its first start goes away.
  xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do xdotool windowminimize "$w" 2>/dev/null || true; done
  sleep 1
  local before after t0 t1 line opening opening_stall opening_wall worst_key=0 worst_copy=0 stall wall
  local wall_key=0 wall_copy=0 idle=0 wall_idle=0 unrecorded=0
  before=$(rss_kb)
  t0=$(now)
  show_window
  line=$(wait_log 'window: first opening drawn in [0-9]+ ms' 60) || { stop; echo "failed the window's first opening was not logged"; return; }
  opening=$(echo "$line" | sed -E 's/.* in ([0-9]+) ms.*/\1/')
  wait_log "clip list: [0-9]+ clips read" 120 >/dev/null || { stop; echo "failed the clip list was not read"; return; }
  sleep 1.5
  t1=$(now)
  read -r opening_stall opening_wall < <(longest_stall "$t0" "$t1")
  after=$(rss_kb)
  # Eight letters typed into the search, one at a time.
  for letter in e r r o r t h e; do
    t0=$(now)
    xdotool type --delay 0 "$letter"
    sleep 0.6
    read -r stall wall < <(longest_stall "$t0" "$(now)")
    worst_key=$(larger "$worst_key" "$stall")
    wall_key=$(larger "$wall_key" "$wall")
  done
  # The window closes; copies made elsewhere are recorded.
  xdotool key Escape
  sleep 1
  # What the main thread does meanwhile without any copy, over five times as long as a
  # copy is watched for below.
  for _ in 1 2 3 4 5; do
    t0=$(now)
    sleep 0.7
    read -r stall wall < <(longest_stall "$t0" "$(now)")
    idle=$(larger "$idle" "$stall")
    wall_idle=$(larger "$wall_idle" "$wall")
  done
  for n in 1 2 3 4 5; do
    local count recorded=0
    count=$(clips)
    t0=$(now)
    printf 'bench copy %s %s' "$n" "$(head -c 1024 /dev/zero | tr '\0' x)" | xclip -selection clipboard -i >/dev/null 2>&1
    for _ in $(seq 1 500); do [ "$(clips)" -gt "$count" ] && { recorded=1; break; }; sleep 0.02; done
    [ "$recorded" = 1 ] || unrecorded=$((unrecorded + 1))
    sleep 0.6
    read -r stall wall < <(longest_stall "$t0" "$(now)")
    worst_copy=$(larger "$worst_copy" "$stall")
    wall_copy=$(larger "$wall_copy" "$wall")
  done
  stop
  [ "$unrecorded" = 0 ] || { echo "failed $unrecorded of 5 copies were not recorded within 10 s"; return; }
  echo "$opening $opening_stall $(( (after - before) / 1024 )) $worst_key $worst_copy $idle $opening_wall $wall_key $wall_copy $wall_idle"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
status=0
missed() { echo "BUDGET MISSED: $*"; status=1; }
over() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }
declare -A OPEN STALL MEM KEY COPY IDLE WALL_STALL WALL_KEY WALL_COPY WALL_IDLE
for run in $(seq 1 "$RUNS"); do
  for kind in plain strip; do
    result=$(measure_once "$kind" "$run")
    read -r opening stall mem key copy idle wall_stall wall_key wall_copy wall_idle <<<"$result"
    if [ "$opening" = failed ] || [ -z "$wall_idle" ]; then
      missed "run $run, $kind: not measured: ${result#failed }"
      continue
    fi
    OPEN[$kind]+="$opening "; STALL[$kind]+="$stall "; MEM[$kind]+="$mem "; KEY[$kind]+="$key "; COPY[$kind]+="$copy "
    IDLE[$kind]+="$idle "
    WALL_STALL[$kind]+="$wall_stall "; WALL_KEY[$kind]+="$wall_key "; WALL_COPY[$kind]+="$wall_copy "
    WALL_IDLE[$kind]+="$wall_idle "
    echo "run $run, $kind, $CLIPS clips: first opening drawn in $opening ms, longest stall $stall ms (wall $wall_stall ms) until every clip was read, +$mem MB; longest stall after a keystroke $key ms (wall $wall_key ms); after a recorded copy $copy ms (wall $wall_copy ms), without any copy $idle ms (wall $wall_idle ms)"
  done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in plain strip; do
  if [ -z "${OPEN[$kind]:-}" ]; then
    missed "$kind: no start was measured"
    continue
  fi
  opening=$(echo "${OPEN[$kind]}" | tr ' ' '\n' | grep . | median)
  stall=$(echo "${STALL[$kind]}" | tr ' ' '\n' | grep . | median)
  mem=$(echo "${MEM[$kind]}" | tr ' ' '\n' | grep . | median)
  key=$(echo "${KEY[$kind]}" | tr ' ' '\n' | grep . | median)
  copy=$(echo "${COPY[$kind]}" | tr ' ' '\n' | grep . | median)
  idle=$(echo "${IDLE[$kind]}" | tr ' ' '\n' | grep . | median)
  wall_stall=$(echo "${WALL_STALL[$kind]}" | tr ' ' '\n' | grep . | median)
  wall_key=$(echo "${WALL_KEY[$kind]}" | tr ' ' '\n' | grep . | median)
  wall_copy=$(echo "${WALL_COPY[$kind]}" | tr ' ' '\n' | grep . | median)
  wall_idle=$(echo "${WALL_IDLE[$kind]}" | tr ' ' '\n' | grep . | median)
  echo "$kind ($([ "$kind" = strip ] && echo 'clipboard widget on the strip' || echo 'no widget')): median first opening $opening ms, longest stall $stall ms (wall $wall_stall ms), +$mem MB once read; keystroke $key ms (wall $wall_key ms); recorded copy $copy ms (wall $wall_copy ms), the same time without any copy $idle ms (wall $wall_idle ms)"
  over "$opening" 200 && missed "$kind: first opening $opening ms, over 200 ms"
  over "$stall" 50 && missed "$kind: a stall of $stall ms during the first opening, over 50 ms"
  over "$mem" 60 && missed "$kind: $mem MB more once the list was read, over 60 MB"
  over "$key" 50 && missed "$kind: a keystroke held the main thread $key ms, over 50 ms"
  if over "$copy" 5; then
    note=""
    over "$idle" 5 && note=" (without any copy it was held $idle ms as well)"
    missed "$kind: a recorded copy held the main thread $copy ms, over 5 ms$note"
  fi
done
[ "$status" = 0 ] && echo "every budget met"
exit $status
