#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds, and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pvl_install_packages test
PVL_CMAKE_OPTIONS="-DPVL_BUILD_TESTS=ON ${PVL_CMAKE_OPTIONS:-}" pvl_build
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
# A build that found no tests fails instead of passing with nothing run.
ctest --output-on-failure --no-tests=error -j "${PVL_JOBS:-$(nproc)}" "$@"
