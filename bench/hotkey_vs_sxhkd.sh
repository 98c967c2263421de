#!/bin/bash
# A hot key whose action runs a shell command, the program beside sxhkd: each runs on an
# Xvfb display of its own with the same Control+k hot key running "touch <file>" through
# /bin/sh. A driver presses Control+k through XTest on one display, then the other,
# alternating, and times each press from the XTest request to the file's creation
# (inotify). The medians must show the program no slower than sxhkd.
#
#   bench/hotkey_vs_sxhkd.sh [path/to/pivolan]     (default: build/src/pivolan/pivolan)
# The store writer is build/bench/pvl_startup_store (PVL_STARTUP_STORE to change).
# Environment: PVL_BENCH_PRESSES (default 200 per program).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PIVOLAN="${1:-$ROOT/build/src/pivolan/pivolan}"
STORE_WRITER="${PVL_STARTUP_STORE:-$ROOT/build/bench/pvl_startup_store}"
PRESSES="${PVL_BENCH_PRESSES:-200}"
source "$ROOT/bench/pvl_bench_lib.sh"
pvl_bench_need Xvfb xdpyinfo sxhkd dbus-run-session python3 "$PIVOLAN" "$STORE_WRITER"
# Everything below runs inside a session bus of its own.
pvl_bench_in_session "$0" "$@"

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

pvl_bench_start_xvfb 80 "$WORK/xvfb-pivolan.out"
PIDS+=("$PVL_XVFB_PID")
PVL_DISPLAY="$PVL_XVFB_DISPLAY"
pvl_bench_start_xvfb 81 "$WORK/xvfb-sxhkd.out"
PIDS+=("$PVL_XVFB_PID")
SXHKD_DISPLAY="$PVL_XVFB_DISPLAY"
mkdir -p "$WORK/fired"

# sxhkd with the one hot key.
cat > "$WORK/sxhkdrc" <<RC
ctrl + k
	touch $WORK/fired/sxhkd
RC
DISPLAY="$SXHKD_DISPLAY" SXHKD_SHELL=/bin/sh sxhkd -c "$WORK/sxhkdrc" >"$WORK/sxhkd.out" 2>&1 &
PIDS+=($!)

# The program with the same hot key in its store, in folders of its own.
pvl_bench_program_home "$WORK/home"
"$STORE_WRITER" 0 "touch $WORK/fired/pivolan" >"$WORK/writer.out" 2>&1 || { cat "$WORK/writer.out" >&2; exit 1; }
DISPLAY="$PVL_DISPLAY" QT_QPA_PLATFORM=xcb "$PIVOLAN" >"$WORK/pivolan.out" 2>&1 &
PIDS+=($!)
PIVOLAN_PID=$!
# Its keyboard tap (and with it the grab) is up once the log says so.
for _ in $(seq 1 600); do
  grep -qs '|short|eventtap success' "$XDG_DATA_HOME"/Pivolan/Logs/*.log && break
  kill -0 "$PIVOLAN_PID" 2>/dev/null || { cat "$WORK/pivolan.out" >&2; exit 1; }
  sleep 0.05
done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
python3 - "$WORK/fired" "$PRESSES" "$PVL_DISPLAY" "$SXHKD_DISPLAY" <<'PY'
import ctypes, ctypes.util, os, select, statistics, struct, sys, time

folder, presses, displays = sys.argv[1], int(sys.argv[2]), {"pivolan": sys.argv[3], "sxhkd": sys.argv[4]}
xcb = ctypes.CDLL(ctypes.util.find_library("xcb"))
xtest = ctypes.CDLL(ctypes.util.find_library("xcb-xtest"))
libc = ctypes.CDLL(None, use_errno=True)

class Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]

xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
xcb.xcb_flush.argtypes = [ctypes.c_void_p]
xcb.xcb_get_input_focus.restype = Cookie
xcb.xcb_get_input_focus.argtypes = [ctypes.c_void_p]
xcb.xcb_get_input_focus_reply.restype = ctypes.c_void_p
xcb.xcb_get_input_focus_reply.argtypes = [ctypes.c_void_p, Cookie, ctypes.c_void_p]
xtest.xcb_test_fake_input.restype = Cookie
xtest.xcb_test_fake_input.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint8, ctypes.c_uint32,
                                      ctypes.c_uint32, ctypes.c_int16, ctypes.c_int16, ctypes.c_uint8]
libc.free.argtypes = [ctypes.c_void_p]

KEY_PRESS, KEY_RELEASE = 2, 3
CONTROL_L, K = 37, 45  # the X key codes of the server's default keymap
IN_CREATE = 0x100

class Display:
    def __init__(self, name):
        self.c = xcb.xcb_connect(name.encode(), None)
        if not self.c or xcb.xcb_connection_has_error(self.c):
            sys.exit("no connection to " + name)
    def key(self, kind, code):
        xtest.xcb_test_fake_input(self.c, kind, code, 0, 0, 0, 0, 0)
        xcb.xcb_flush(self.c)
    def sync(self):
        libc.free(xcb.xcb_get_input_focus_reply(self.c, xcb.xcb_get_input_focus(self.c), None))

inotify = libc.inotify_init1(os.O_NONBLOCK)
libc.inotify_add_watch(inotify, folder.encode(), IN_CREATE)

def created(name, deadline):
    # Reads inotify until the file is created; its time, or None when the deadline passed.
    while True:
        left = deadline - time.perf_counter()
        if left <= 0:
            return None
        if not select.select([inotify], [], [], left)[0]:
            continue
        now = time.perf_counter_ns()
        data = os.read(inotify, 65536)
        offset = 0
        while offset < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            got = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
            offset += 16 + length
            if mask & IN_CREATE and got == name:
                return now

def press(program, display, timeout=2.0):
    path = os.path.join(folder, program)
    if os.path.exists(path):
        os.unlink(path)
    display.key(KEY_PRESS, CONTROL_L)
    display.sync()
    start = time.perf_counter_ns()
    display.key(KEY_PRESS, K)
    end = created(program, time.perf_counter() + timeout)
    display.key(KEY_RELEASE, K)
    display.key(KEY_RELEASE, CONTROL_L)
    display.sync()
    return None if end is None else (end - start) / 1e3

connections = {p: Display(d) for p, d in displays.items()}
# Both answer before the measurement starts (the program's grab comes with its tap).
for program, display in connections.items():
    if not any(press(program, display) is not None for _ in range(50)):
        sys.exit(program + " never ran its hot key")
samples = {p: [] for p in connections}
missed = {p: 0 for p in connections}
for i in range(presses):
    order = list(connections) if i % 2 == 0 else list(reversed(list(connections)))
    for program in order:
        us = press(program, connections[program])
        if us is None:
            missed[program] += 1
        else:
            samples[program].append(us)
print("load after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
for program, values in samples.items():
    values.sort()
    p90 = values[int(0.9 * (len(values) - 1))] if values else float("nan")
    print("%-8s %4d presses: median %8.0f us, p90 %8.0f us, missed %d" % (
        program, len(values), statistics.median(values), p90, missed[program]))
ours, theirs = statistics.median(samples["pivolan"]), statistics.median(samples["sxhkd"])
print("pivolan / sxhkd at the median: %.2f" % (ours / theirs))
if ours > theirs or missed["pivolan"]:
    print("BUDGET MISSED: the program slower than sxhkd at the median (or a press missed)", file=sys.stderr)
    sys.exit(1)
print("budget met")
PY
