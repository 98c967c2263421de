#!/usr/bin/env bash
# The test suite under the sanitizers, each build in a folder of its own:
#   scripts/sanitize.sh [address|thread|all]   (default all)
# address: the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
#   (./build-asan-ubsan), then every test through CTest;
# thread: the whole tree with ThreadSanitizer (./build-tsan-all), then the tests of the
#   threaded parts: the dispatcher, the event taps, the trackpad, the phone remote's
#   server, the script runner and the form icon picker's background cache.
# Every finding fails the run. Suppressions (tests/sanitizers/) cover Qt's own objects
# only, each with its reason. PVL_JOBS sets the build's and CTest's jobs (default 2);
# extra arguments after the mode go to CTest. The tests run at normal priority, so that
# a starved test does not trip its time limit.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
mode="${1:-all}"
[ $# -gt 0 ] && shift
pvl_install_packages test

export CCACHE_BASEDIR="$ROOT"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen
SUPPRESSIONS="$ROOT/tests/sanitizers"

configure_and_build() { # <folder> <sanitizers> [targets...]
  local dir="$1" sanitizers="$2"
  shift 2
  # -O1 with line tables only (-g1): what the sanitizers' documentation recommends, it
  # compiles much faster than -O2 -g, and the reports keep their file:line stacks while an
  # instrumented test program stays a fraction of the 0.2-1.1 GB it is with full debug
  # information (the whole tree with -g does not fit on a CI disk).
  local flags="-O1 -g1 -DNDEBUG"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPVL_SANITIZE="$sanitizers" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags"
  fi
  if [ $# -gt 0 ]; then
    nice -n 10 cmake --build "$dir" -j "${PVL_JOBS:-2}" --target "$@"
  else
    nice -n 10 cmake --build "$dir" -j "${PVL_JOBS:-2}"
  fi
}

status=0
if [ "$mode" = address ] || [ "$mode" = all ]; then
  dir="$ROOT/build-asan-ubsan"
  configure_and_build "$dir" "address,undefined"
  # Leaks are left to the fuzz targets: Qt keeps its one-time allocations to the end.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"
  (cd "$dir" && ctest --output-on-failure -j "${PVL_JOBS:-2}" "$@") || status=1
  # The program, runner services and probes the end-to-end tests start report on the
  # test's output too, and a test may pass although a process it started died: any report
  # in the output of a passing test fails the run as well.
  if grep -nE "ERROR: AddressSanitizer|runtime error:" "$dir/Testing/Temporary/LastTest.log"; then
    echo "== sanitizer reports in $dir/Testing/Temporary/LastTest.log"
    status=1
  fi
fi

if [ "$mode" = thread ] || [ "$mode" = all ]; then
  dir="$ROOT/build-tsan-all"
  # test: gtest filter ("" for all of it). The platform's tap chain, main-thread hop,
  # background jobs, multitouch device thread and predicates evaluated from several
  # threads; the dispatcher (with the store's one-time archive on its thread); the event
  # taps switched from the contact-frame thread; the remote's server, the proximity
  # scanner's queue and the MIDI layer's thread. Tests that paint large windows are left
  # out (the live view's and the condition editor's rendering, the icon picker shown in
  # its popover): painting them hands work to Qt's own pooled threads (the raster
  # engine's parallel fills among it), whose reports lie wholly inside functions that
  # carry no names in the installed libraries and cannot be suppressed narrowly
  # (tsan.supp).
  tests=(
    "test_dispatch:-ConditionBuilderTest.RendersTheWindow"
    "test_platform:ChainFixture.*:MainThreadTest.*:BackgroundJobTest.*:SimMultitouchTest.*:PredicateTest.EvaluatesConcurrently"
    "test_input_mouse:EventHandlerFixture.*"
    "test_input_trackpad:-LiveViewPaint.*:LiveViewTest.windowOpens*:LiveViewTest.framesDuring*"
    "test_magic_mouse:MagicMouseTest.framesOnADeviceThread*"
    "test_input_devices:Remote*:ProximityTest.SightingsFromManyThreads*:MidiTriggersTest.DevicesConnect*"
    "test_scriptrunner:"
    "test_forms:FormIconPickerTest.*:-FormIconPickerTest.PicturesFromDisk*"
  )
  targets=()
  for t in "${tests[@]}"; do targets+=("${t%%:*}"); done
  configure_and_build "$dir" "thread" "${targets[@]}"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp"
  for t in "${tests[@]}"; do
    name="${t%%:*}"
    filter="${t#*:}"
    echo "== $name ${filter:+($filter)}"
    "$dir/tests/$name" ${filter:+"--gtest_filter=$filter"} || status=1
  done
fi
exit $status
