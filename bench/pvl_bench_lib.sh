# Shared by the process-level benchmark scripts (sourced): tool checks, a private session
# bus, Xvfb displays and the program's folders.

# Exits with 2 unless every argument is a command on the PATH or an executable path.
pvl_bench_need() {
  local tool
  for tool in "$@"; do
    if [[ "$tool" == */* ]]; then
      [ -x "$tool" ] || { echo "no program at $tool" >&2; exit 2; }
    else
      command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
    fi
  done
}

# Runs the calling script again inside a session bus of its own, once:
#   pvl_bench_in_session "$0" "$@"
pvl_bench_in_session() {
  if [ -z "${PVL_BENCH_IN_SESSION:-}" ]; then
    export PVL_BENCH_IN_SESSION=1
    exec dbus-run-session -- "$@"
  fi
}

# Starts Xvfb on the first free display number from $1 on, its output in $2; sets
# PVL_XVFB_DISPLAY (":<n>") and PVL_XVFB_PID once the server answers.
pvl_bench_start_xvfb() {
  local n="$1"
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  PVL_XVFB_DISPLAY=":$n"
  Xvfb "$PVL_XVFB_DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$2" 2>&1 &
  PVL_XVFB_PID=$!
  for _ in $(seq 1 200); do
    DISPLAY="$PVL_XVFB_DISPLAY" xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "Xvfb $PVL_XVFB_DISPLAY did not start" >&2
  return 1
}

# The program's folders under $1 (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, exported) as a
# start after the first finds them: the first start's permission checks done.
pvl_bench_program_home() {
  export HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
  mkdir -p "$XDG_CONFIG_HOME/Pivolan" "$XDG_DATA_HOME"
  cat > "$XDG_CONFIG_HOME/Pivolan/com.diduzuro.Pivolan.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>PVLDisableAcccessibilityCheck</key><true/>
<key>PVLDidCheckScreenRecording</key><true/>
</dict></plist>
PLIST
}
