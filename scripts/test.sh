#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pvl_setup
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
# A test program that fails is run once more before the run counts as failed: a few
# end-to-end tests on a real X display still fail now and then on a loaded machine
# (the open flaky-test list in CONTRIBUTING.md). A failure that repeats fails the run.
ctest --output-on-failure --repeat until-pass:2 -j "${PVL_JOBS:-$(nproc)}" "$@"
