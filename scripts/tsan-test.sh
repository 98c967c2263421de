#!/usr/bin/env bash
# The event taps' switches, which the trackpad's contact-frame thread calls while the
# main thread delivers events, under ThreadSanitizer (./build-tsan).
set -euo pipefail
export PVL_SANITIZER=thread PVL_GTEST_FILTER="${PVL_GTEST_FILTER:-EventHandlerFixture.*}"
exec "$(dirname "${BASH_SOURCE[0]}")/asan-test.sh" "pvl_platform;pvl_input_mouse" test_input_mouse
