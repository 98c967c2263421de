#!/usr/bin/env bash
# Builds a test program and its library with AddressSanitizer in ./build-asan (a build
# folder of its own) and runs it: scripts/asan-test.sh [library test], by default
# pvl_presets test_presets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build-asan"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
library="${1:-pvl_presets}"
test="${2:-test_presets}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPVL_SANITIZE=address "-DPVL_SANITIZE_TARGETS=$library;$test"
cmake --build "$BUILD_DIR" -j "${PVL_JOBS:-$(nproc)}" --target "$test"
# Qt's own allocations at exit are no concern of these tests.
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
"$BUILD_DIR/tests/$test"
