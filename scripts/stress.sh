#!/usr/bin/env bash
# Runs the test suite again and again under load to find tests that fail by chance, and
# lists at the end every test that failed at least once, with how often and where:
#   scripts/stress.sh [-n ROUNDS] [-r REPEAT] [-j JOBS] [-c HOGS] [-R REGEX] [-E REGEX]
#                     [--passes LIST] [--no-build] [-- CTEST ARGS]
# Each round runs the selected tests with `ctest --repeat until-fail:REPEAT`, once a pass:
#   crowded  more tests at once than the machine has cores (JOBS, default twice the cores);
#   hog      as many tests as cores, beside stress-ng keeping HOGS cores busy;
#   desktop  as many tests as cores (what CI runs), beside a second ctest that runs the
#            end-to-end tests (label e2e) over and over on displays, buses and programs of
#            their own, and beside stress-ng's disk and sync workers: a slow X server, a
#            slow accessibility bus, slow disks and slow process starts, as a machine
#            shared with other desktop sessions and builds has them.
# --passes    the passes of a round, comma-separated (default crowded,hog,desktop;
#             `--passes desktop` runs the desktop load alone)
# -n ROUNDS   rounds to run (default 5)
# -r REPEAT   each test runs up to REPEAT times in a pass, stopping at its first failure
#             (default 2)
# -j JOBS     tests at once in the crowded pass (default twice the cores)
# -c HOGS     stress-ng workers beside the hog pass (default the cores; fewer on a machine
#             shared with other work)
# -R / -E     only the tests whose names match / do not match, as for ctest
# --no-build  runs what is built in the build folder (PVL_BUILD_DIR, default ./build)
# Arguments after "--" go to every ctest run. Each pass's output is kept in
# <build>/stress/<round>-<pass>.log (the folder is emptied at the start). The exit
# status is 1 when any test failed.
# Not part of CI: a full run takes hours.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cores="$(nproc)"
rounds=5
repeat=2
jobs=$((2 * cores))
hogs="$cores"
build=1
pass_list="crowded,hog,desktop"
filters=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) rounds="$2"; shift 2 ;;
    -r) repeat="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -c) hogs="$2"; shift 2 ;;
    -R|-E) filters+=("$1" "$2"); shift 2 ;;
    --no-build) build=0; shift ;;
    --passes) pass_list="$2"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

pvl_install_packages test
if [ "$build" = 1 ]; then
  pvl_build
fi
export QT_QPA_PLATFORM=offscreen
logs="$BUILD_DIR/stress"
rm -rf "$logs"
mkdir -p "$logs"

hog_pid=""
load_pid=""
stop_hog() {
  if [ -n "$hog_pid" ]; then
    kill "$hog_pid" 2>/dev/null || true
    wait "$hog_pid" 2>/dev/null || true
    hog_pid=""
  fi
  if [ -n "$load_pid" ]; then
    # The second ctest heads a process group of its own (set -m below): end it with the
    # test programs, buses and displays it started.
    kill -- -"$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=""
  fi
}
trap stop_hog EXIT
trap 'exit 130' INT TERM

declare -A failures=()   # test name -> number of passes it failed in
declare -A where=()      # test name -> the passes and how it failed
passes=0

# One pass: ctest with the given parallel level; the failed tests of its summary counted.
run_pass() {
  local name="$1" level="$2" log="$logs/$1.log"
  passes=$((passes + 1))
  echo "== $name: ctest -j $level --repeat until-fail:$repeat ${filters[*]:-}"
  local status=0
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$level" --repeat "until-fail:$repeat" \
    ${filters[@]+"${filters[@]}"} ${extra[@]+"${extra[@]}"}) > "$log" 2>&1 || status=$?
  tail -n 3 "$log"
  # The summary lists each failed test as "<number> - <name> (<how>)".
  local line test how
  while IFS= read -r line; do
    test="$(sed -E 's/^[[:space:]]*[0-9]+ - (.+) \((.+)\)[[:space:]]*$/\1/' <<<"$line")"
    how="$(sed -E 's/^[[:space:]]*[0-9]+ - (.+) \((.+)\)[[:space:]]*$/\2/' <<<"$line")"
    failures["$test"]=$(( ${failures["$test"]:-0} + 1 ))
    where["$test"]="${where["$test"]:-}${where["$test"]:+, }$name ($how)"
  done < <(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]*[0-9]+ - .+ \(.+\)[[:space:]]*$' || true)
  if [ "$status" -ne 0 ] && ! grep -q '^The following tests FAILED:' "$log"; then
    # ctest itself failed (no tests matched, a broken build folder): nothing to count.
    echo "ctest ended with status $status without a list of failed tests; see $log" >&2
    exit 1
  fi
}

# The desktop pass's second copy of the end-to-end tests: round after round until it is
# stopped, half the cores' worth at once, its own results thrown away (it is the load,
# not the subject). Its output goes to its own log so that the pass's summary stays clean.
start_desktop_load() {
  local level=$(( cores / 2 > 0 ? cores / 2 : 1 ))
  set -m
  (cd "$BUILD_DIR" && while true; do
     ctest -L e2e -j "$level" --timeout 600 -Q || true
   done) > "$logs/desktop-load.log" 2>&1 &
  load_pid=$!
  set +m
  stress-ng --io 2 --hdd 2 --hdd-bytes 256M --temp-path "$(mktemp -d)" --quiet &
  hog_pid=$!
}

IFS=',' read -r -a passes_wanted <<<"$pass_list"
for round in $(seq 1 "$rounds"); do
  for kind in "${passes_wanted[@]}"; do
    case "$kind" in
      crowded) run_pass "$round-crowded" "$jobs" ;;
      hog)
        stress-ng --cpu "$hogs" --quiet &
        hog_pid=$!
        run_pass "$round-hog" "$cores"
        stop_hog ;;
      desktop)
        start_desktop_load
        run_pass "$round-desktop" "$cores"
        stop_hog ;;
      *) echo "stress.sh: unknown pass $kind (crowded, hog, desktop)" >&2; exit 2 ;;
    esac
  done
done

echo
echo "== $rounds rounds, $passes passes, each test up to $repeat times a pass"
if [ ${#failures[@]} -eq 0 ]; then
  echo "No test failed."
  exit 0
fi
echo "Tests that failed (in how many of the $passes passes, and which):"
for test in "${!failures[@]}"; do
  printf '%s\t%s\n' "${failures[$test]}" "$test"
done | sort -t$'\t' -k1,1nr -k2,2 | while IFS=$'\t' read -r count test; do
  printf '%-40s %4s  %s\n' "$test" "$count" "${where[$test]}"
done
exit 1
