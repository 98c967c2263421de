#!/bin/bash
# The HTTP command server beside nginx: both serve on loopback with the same number of
# threads (workers), and wrk measures each in turn: the same small static file from both
# (pivolan serves it from its PVLWebServer folder), then the command
# "/get_string_variable/?variableName=x". The static file must reach at least 80% of
# nginx's requests per second, and the command at least nginx's static file. On a shared
# machine the load moves between runs: the three are measured in turn, round after round,
# and the medians of the rounds are judged.
#
#   bench/http_vs_nginx.sh [path/to/pivolan]      (default: build/src/pivolan/pivolan)
# Environment: PVL_BENCH_SECONDS (default 10), PVL_BENCH_CONNECTIONS (default 64),
# PVL_BENCH_ROUNDS (default 3).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PIVOLAN="${1:-$ROOT/build/src/pivolan/pivolan}"
SECONDS_PER_RUN="${PVL_BENCH_SECONDS:-10}"
CONNECTIONS="${PVL_BENCH_CONNECTIONS:-64}"
ROUNDS="${PVL_BENCH_ROUNDS:-3}"
THREADS=$(( $(nproc) < 4 ? $(nproc) : 4 ))
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
for tool in "$NGINX" wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
[ -x "$PIVOLAN" ] || { echo "no program at $PIVOLAN" >&2; exit 2; }

WORK="$(mktemp -d)"
NGINX_PID=""
PIVOLAN_PID=""
cleanup() {
  [ -n "$PIVOLAN_PID" ] && kill "$PIVOLAN_PID" 2>/dev/null && wait "$PIVOLAN_PID" 2>/dev/null || true
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
NGINX_PORT=$(free_port)
PVL_PORT=$(free_port)

# nginx: a minimal configuration serving one small file.
mkdir -p "$WORK/www" "$WORK/nginx"
printf 'hello' > "$WORK/www/x.txt"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes $THREADS;
daemon on;
pid $WORK/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
  }
}
CONF
"$NGINX" -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx"

# pivolan with the server on, in folders of its own, without a display or a session bus.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/Pivolan" "$XDG_DATA_HOME"
# The program's document root: the same file nginx serves.
APP_SUPPORT="$XDG_DATA_HOME/Pivolan"
mkdir -p "$APP_SUPPORT/PVLWebServer"
cp "$WORK/www/x.txt" "$APP_SUPPORT/PVLWebServer/x.txt"
cat > "$XDG_CONFIG_HOME/Pivolan/com.diduzuro.Pivolan.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>PVLHTTPServerEnabled</key><true/>
<key>PVLHTTPServerPort</key><integer>$PVL_PORT</integer>
</dict></plist>
PLIST
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen \
  "$PIVOLAN" >"$WORK/pivolan.out" 2>&1 &
PIVOLAN_PID=$!

wait_for() {
  for _ in $(seq 1 300); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2; return 1
}
wait_for "http://127.0.0.1:$NGINX_PORT/x.txt"
wait_for "http://127.0.0.1:$PVL_PORT/get_string_variable/?variableName=x"
[ "$(curl -s "http://127.0.0.1:$PVL_PORT/x.txt")" = hello ] || {
  echo "pivolan does not serve the static file from $APP_SUPPORT/PVLWebServer" >&2; exit 1; }

rps() {
  wrk -t "$THREADS" -c "$CONNECTIONS" -d "${SECONDS_PER_RUN}s" "$1" | awk '/^Requests\/sec:/ {print int($2)}'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
NGINX_ALL=() STATIC_ALL=() COMMAND_ALL=()
for round in $(seq 1 "$ROUNDS"); do
  NGINX_ALL+=("$(rps "http://127.0.0.1:$NGINX_PORT/x.txt")")
  STATIC_ALL+=("$(rps "http://127.0.0.1:$PVL_PORT/x.txt")")
  COMMAND_ALL+=("$(rps "http://127.0.0.1:$PVL_PORT/get_string_variable/?variableName=x")")
  echo "round $round: nginx ${NGINX_ALL[-1]}, pivolan static ${STATIC_ALL[-1]}, command ${COMMAND_ALL[-1]} requests/s" \
    "(load $(cut -d' ' -f1 /proc/loadavg))"
done
NGINX_RPS=$(median "${NGINX_ALL[@]}")
PVL_STATIC_RPS=$(median "${STATIC_ALL[@]}")
PVL_RPS=$(median "${COMMAND_ALL[@]}")
DENOMINATOR=$(( NGINX_RPS > 0 ? NGINX_RPS : 1 ))
STATIC_RATIO=$(( PVL_STATIC_RPS * 100 / DENOMINATOR ))
RATIO=$(( PVL_RPS * 100 / DENOMINATOR ))
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "threads $THREADS, connections $CONNECTIONS, $SECONDS_PER_RUN s each, medians of $ROUNDS rounds"
echo "nginx static file:             $NGINX_RPS requests/s"
echo "pivolan static file:           $PVL_STATIC_RPS requests/s ($STATIC_RATIO% of nginx)"
echo "pivolan get_string_variable:   $PVL_RPS requests/s ($RATIO% of nginx)"
if [ "$STATIC_RATIO" -lt 80 ] || [ "$RATIO" -lt 100 ]; then
  echo "BUDGET MISSED: the static file at 80% of nginx, the command at nginx's static file" >&2
  exit 1
fi
echo "budget met"
