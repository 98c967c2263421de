#!/bin/bash
# Runs the hot paths' Google Benchmark programs and judges each figure against its
# budget: one line a figure with the measured value, the budget and "ok" or "BUDGET
# MISSED", the machine's load before and after. Exits 1 when a budget was missed.
#
#   bench/budgets.sh [build folder]        (default: build)
# Environment: PVL_BUDGETS_FILTER, a regular expression over the rows' names, runs only
# those rows.
#
# The figures are the medians of the benchmark's repetitions (or its own percentile
# counters where the budget is a percentile). Measure on the machine as a user has it and
# again on a quiet one; a missed budget on a busy machine is still a missed budget.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
FILTER="${PVL_BUDGETS_FILTER:-.}"

# name | program | benchmark filter | what to read | budget | unit
#   what to read: "time" (the median real time of the repetitions, in the unit) or
#   "counter:<name>" (the median of a counter the benchmark reports, in the unit).
ROWS=(
  "drawing recognition, 100 drawings|bench_drawing_recognition|^BM_RecognizeAgainst100Drawings$|time|250|us"
  "first dispatch in a new app, 100k triggers over 56 owners|bench_dispatch|^BM_SpreadDispatchFirstInNewApp/100000/|time|20|us"
  "save one edit, 100k triggers|bench_save|^BM_SaveActionOneEditedTrigger/100000/|time|100|us"
  "sporadic log call with arguments, p99|bench_logging|^BM_PVLLogSporadicWithArguments/|counter:p99_ns|2000|ns"
  "X11 key press to first action, p50|bench_x11_key_path|^BM_X11KeyPressToFirstAction|counter:p50_us|100|us"
  "X11 key press to first action, p99|bench_x11_key_path|^BM_X11KeyPressToFirstAction|counter:p99_us|1000|us"
  "add a trigger beside 90,000 large ones|bench_add_trigger|^BM_AddTriggerToALargeConfiguration|time|10|ms"
  "memory kept after importing 90,000 large records|bench_presets|^BM_ImportLargePresetMemory/2200/|counter:rss_kept_MiB|100|MiB"
)

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
status=0
for row in "${ROWS[@]}"; do
  IFS='|' read -r name program filter read budget unit <<<"$row"
  [[ "$name" =~ $FILTER ]] || continue
  exe="$BUILD/bench/$program"
  [ -x "$exe" ] || { echo "$name: no program at $exe" >&2; status=1; continue; }
  out="$WORK/$program.$(echo "$filter" | md5sum | cut -c1-8).json"
  if [ ! -s "$out" ]; then
    # Some benchmarks start a display and a bus of their own; a private bus keeps theirs
    # away from the session's.
    QT_QPA_PLATFORM=offscreen dbus-run-session -- "$exe" --benchmark_filter="$filter" \
      --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >"$WORK/last.log" 2>&1 || {
      echo "$name: $program failed:" >&2
      tail -n 20 "$WORK/last.log" >&2
      status=1
      continue
    }
  fi
  verdict="$(python3 - "$out" "$read" "$budget" "$unit" "$name" <<'EOF'
import json, statistics, sys
path, read, budget, unit, name = sys.argv[1:6]
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
benchmarks = json.load(open(path))["benchmarks"]
runs = [b for b in benchmarks if b.get("run_type") == "iteration"]
# Benchmarks that report their aggregates only: their median stands for the runs.
runs = runs or [b for b in benchmarks if b.get("aggregate_name") == "median"]
if not runs:
    print(f"{name}: no runs of the benchmark")
    sys.exit(1)
if read == "time":
    values = [b["real_time"] * scale[b.get("time_unit", "ns")] / scale[unit] for b in runs]
else:
    counter = read.split(":", 1)[1]
    values = [float(b[counter]) for b in runs if counter in b]
    if not values:
        print(f"{name}: the benchmark reports no {counter}")
        sys.exit(1)
value = statistics.median(values)
ok = value <= float(budget)
repetitions = runs[0].get("repetitions", len(values))
print(f"{name}: {value:.1f} {unit} (budget {budget} {unit}, median of {repetitions}) "
      + ("ok" if ok else "BUDGET MISSED"))
sys.exit(0 if ok else 1)
EOF
)" || status=1
  echo "$verdict"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
