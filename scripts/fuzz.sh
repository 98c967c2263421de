#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole tree) in ./build-fuzz and runs them:
#   scripts/fuzz.sh [target|all] [seconds]
# Each target runs for the given seconds (default 60) from its seed corpus in
# tests/fuzz/corpus/<target>, keeping what it finds in build-fuzz/corpus/<target>; a
# crash, a hang over the time limit or a leak leaves its input in build-fuzz/findings/
# <target>/ and stops the run. Seconds 0 runs each target once over its corpus (what the
# test suite's fuzz_<target> tests do without clang). Targets: ls tests/fuzz/Fuzz*.cpp.
# PVL_JOBS sets the build's jobs (default 2), PVL_FUZZ_FLAGS adds libFuzzer options,
# PVL_FUZZ_DIR names another build folder, PVL_FUZZ_NO_BUILD=1 runs what is built
# (two runs side by side share one build).
# The targets run at normal priority: a starved target trips the per-input time limit.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
BUILD_DIR="${PVL_FUZZ_DIR:-$ROOT/build-fuzz}"
TARGETS=(predicate archive evemu ical records preset url http remote rtf clipitem layout)
target="${1:-all}"
seconds="${2:-60}"
if [ "$target" = all ]; then
  selected=("${TARGETS[@]}")
else
  selected=("$target")
fi

# The compiler with libFuzzer and the sanitizer runtimes, beside the tree's own packages;
# std::source_location of Debian's C++ library needs clang 15 or later.
TEST_PACKAGES+=(clang-16 libclang-rt-16-dev)
pvl_install_packages test

export CCACHE_BASEDIR="$ROOT"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DPVL_SANITIZE="address,undefined,fuzzer-no-link"
fi
build_targets=()
for t in "${selected[@]}"; do build_targets+=("fuzz_$t"); done
if [ "${PVL_FUZZ_NO_BUILD:-0}" != 1 ]; then
  nice -n 10 cmake --build "$BUILD_DIR" -j "${PVL_JOBS:-2}" --target "${build_targets[@]}"
fi

export QT_QPA_PLATFORM=offscreen
# Qt's own one-time allocations are reachable at exit; leaks of an input are not.
# Qt's readers reserve room for the count a stream claims before they read the items: a
# few bytes can ask for gigabytes, which the plain build's allocator refuses at once (or
# maps without touching) and Qt reads as an empty container. AddressSanitizer spends
# seconds on such a block (two for 512 MB); refusing blocks over 256 MB (the largest image
# Qt reads) keeps it as fast as the plain build.
# Freed memory stays with the process: giving it back to the system now and then stalled
# an input for seconds on a busy machine.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=256:allocator_release_to_os_interval_ms=-1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for t in "${selected[@]}"; do
  seeds="$ROOT/tests/fuzz/corpus/$t"
  found="$BUILD_DIR/corpus/$t"
  findings="$BUILD_DIR/findings/$t"
  mkdir -p "$found" "$findings"
  # One second per input is the limit the program holds to; the sanitizers slow it
  # about twofold. The preset target builds a fresh store after every import that went
  # in (the application's whole start), which under the sanitizers takes seconds.
  limit=2
  [ "$t" = preset ] && limit=10
  options=("-timeout=$limit" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
           "-artifact_prefix=$findings/" ${PVL_FUZZ_FLAGS:-})
  if [ "$seconds" = 0 ]; then
    echo "== $t: its corpus once"
    "$BUILD_DIR/tests/fuzz/fuzz_$t" "${options[@]}" -runs=0 "$seeds" || status=1
  else
    echo "== $t: $seconds s"
    "$BUILD_DIR/tests/fuzz/fuzz_$t" "${options[@]}" -max_total_time="$seconds" \
      "$found" "$seeds" 2>&1 | tee "$BUILD_DIR/findings/$t.log" || status=1
  fi
done
exit $status
