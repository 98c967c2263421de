#!/usr/bin/env bash
# Runs the test suite again and again under load to find tests that fail by chance, and
# lists at the end every test that failed at least once, with how often and where:
#   scripts/stress.sh [-n ROUNDS] [-r REPEAT] [-j JOBS] [-c HOGS] [-R REGEX] [-E REGEX] [--no-build]
#                     [-- CTEST ARGS]
# Each round runs the selected tests twice with `ctest --repeat until-fail:REPEAT`:
#   crowded  more tests at once than the machine has cores (JOBS, default twice the cores);
#   hog      as many tests as cores, beside stress-ng keeping HOGS cores busy.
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
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

pvl_install_packages
if [ "$build" = 1 ]; then
  pvl_build
fi
export QT_QPA_PLATFORM=offscreen
logs="$BUILD_DIR/stress"
rm -rf "$logs"
mkdir -p "$logs"

hog_pid=""
stop_hog() {
  if [ -n "$hog_pid" ]; then
    kill "$hog_pid" 2>/dev/null || true
    wait "$hog_pid" 2>/dev/null || true
    hog_pid=""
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

for round in $(seq 1 "$rounds"); do
  run_pass "$round-crowded" "$jobs"
  stress-ng --cpu "$hogs" --quiet &
  hog_pid=$!
  run_pass "$round-hog" "$cores"
  stop_hog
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
