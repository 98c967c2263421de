#!/usr/bin/env bash
# Builds a test program and its libraries with a sanitizer in a build folder of its own
# and runs it: scripts/asan-test.sh [libraries test], by default pvl_presets test_presets
# (libraries: one or more, separated by ";"). AddressSanitizer in ./build-asan unless
# PVL_SANITIZER=thread asks for ThreadSanitizer in ./build-tsan (scripts/tsan-test.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitizer="${PVL_SANITIZER:-address}"
case "$sanitizer" in
  address) BUILD_DIR="$ROOT/build-asan" ;;
  thread) BUILD_DIR="$ROOT/build-tsan" ;;
  *) echo "unknown sanitizer: $sanitizer" >&2; exit 2 ;;
esac
export CCACHE_BASEDIR="$ROOT"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
library="${1:-pvl_presets}"
test="${2:-test_presets}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPVL_SANITIZE="$sanitizer" "-DPVL_SANITIZE_TARGETS=$library;$test"
cmake --build "$BUILD_DIR" -j "${PVL_JOBS:-$(nproc)}" --target "$test"
# Qt's own allocations at exit are no concern of these tests.
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" TSAN_OPTIONS="halt_on_error=1"
"$BUILD_DIR/tests/$test" ${PVL_GTEST_FILTER:+"--gtest_filter=$PVL_GTEST_FILTER"}
