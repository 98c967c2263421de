#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Only the program and the helpers it starts; the test command builds the rest.
pvl_setup pivolan pivolan-relaunch pivolan-script-runner
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD_DIR/src/pivolan/pivolan" "$@"
