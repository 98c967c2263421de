#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pvl_setup
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD_DIR/src/app/pivolan" "$@"
