#!/usr/bin/env bash
# Magic Mouse and Siri Remote frames on a device thread while the main thread writes the
# shared touch state (scroll mark, click and scroll times, drawing flag, the remote's
# buttons), under ThreadSanitizer (./build-tsan).
set -euo pipefail
export PVL_SANITIZER=thread PVL_GTEST_FILTER="${PVL_GTEST_FILTER:-MagicMouseTest.framesOnADeviceThread*}"
exec "$(dirname "${BASH_SOURCE[0]}")/asan-test.sh" \
  "pvl_platform;pvl_input_trackpad;pvl_input_mouse;pvl_input_devices" test_magic_mouse
