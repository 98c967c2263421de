#!/usr/bin/env bash
# Shared set-up of the run and test commands: installs what a fresh Debian 12 machine
# lacks, then configures and builds the tree in ./build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PVL_BUILD_DIR:-$ROOT/build}"

# What building and running the program needs.
RUN_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config mold
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-httpserver-dev qt6-websockets-dev qt6-declarative-dev
  qt6-webengine-dev qt6-webchannel-dev qt6-connectivity-dev
  qt6-image-formats-plugins qt6-translations-l10n
  libsqlite3-dev zlib1g-dev libminizip-dev libplist-dev unzip gzip
  qtkeychain-qt6-dev librtmidi-dev libjack-jackd2-dev
  libevdev-dev libudev-dev
  libxcb1-dev libxcb-randr0-dev libxcb-res0-dev libxcb-screensaver0-dev libxcb-xkb-dev
  libxcb-xinput-dev libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-dpms0-dev
  libxkbcommon-dev libxkbcommon-x11-dev xkb-data
  libicu-dev libgif-dev libpulse-dev libical-dev libglib2.0-dev libglib2.0-bin
  dbus dbus-x11 systemd at-spi2-core
  xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils
  fonts-dejavu-core fonts-noto-color-emoji unicode-data tzdata openssl ca-certificates coreutils
)
# What the tests and benchmarks need besides: the test frameworks, a virtual display
# with a window manager, the programs the tests drive and check with, and the services
# they stand up.
TEST_PACKAGES=(
  clang-format libgtest-dev libgmock-dev libbenchmark-dev python3
  libfuse3-dev fuse3 sqlite3 xvfb xauth
  openbox xdotool wmctrl x11-utils x11-xserver-utils x11-xkb-utils xterm x11-apps
  gtk-3-examples python3-pyatspi gir1.2-gtk-3.0 python3-gi
  trayer xcompmgr sxhkd libxml2-utils jackd2 xclip xsel imagemagick
  pulseaudio pulseaudio-utils pandoc gnome-keyring libsecret-tools
  curl wrk nginx python3-websockets python3-werkzeug python3-babel unrtf
  python3-dbusmock upower geoclue-2-demo khal todoman
  playerctl mpv mpv-mpris sox poppler-utils python3-pil jq file stress-ng
  tesseract-ocr tesseract-ocr-eng
)

# pvl_install_packages [test]: installs what is missing of the run packages, and with
# "test" of the test packages too.
pvl_install_packages() {
  local wanted=("${RUN_PACKAGES[@]}")
  [ "${1:-}" = test ] && wanted+=("${TEST_PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # Two runs starting at once on one machine (two clones tested side by side) take
    # turns: the second waits for the first's install instead of failing on apt's locks,
    # and then finds little or nothing left to install. apt also waits for a dpkg lock
    # held by anything else (a system update).
    $sudo env DEBIAN_FRONTEND=noninteractive flock -w 3600 /var/lock/pivolan-packages.lock sh -c \
      'apt-get -o DPkg::Lock::Timeout=600 update -qq &&
       apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$@"' sh "${missing[@]}"
  fi
}

# pvl_build [targets...]: configures (again when the options changed since the build
# folder was configured) and builds the named targets, or everything.
pvl_build() {
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  export CCACHE_NOHASHDIR=1
  # A cold build of everything fills about 3 GiB of cache; the default 5 GiB would evict
  # the objects of the last build before the next one could reuse them.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
  local options=(-G Ninja -DCMAKE_BUILD_TYPE="${PVL_BUILD_TYPE:-RelWithDebInfo}" ${PVL_CMAKE_OPTIONS:-})
  local stamp="$BUILD_DIR/.pvl-configure-options"
  if [ ! -f "$BUILD_DIR/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
    # A folder configured by another generator cannot be reconfigured in place.
    if [ -f "$BUILD_DIR/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$BUILD_DIR/CMakeCache.txt"; then
      rm -rf "$BUILD_DIR"
    fi
    cmake -S "$ROOT" -B "$BUILD_DIR" "${options[@]}"
    echo "${options[*]}" > "$stamp"
  fi
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$BUILD_DIR" -j "${PVL_JOBS:-$(nproc)}" "${targets[@]}"
}

# pvl_setup [targets...]: installs what is missing for running, then builds.
pvl_setup() {
  pvl_install_packages
  pvl_build "$@"
}
