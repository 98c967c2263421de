#!/bin/sh
# Runs a test program on a session bus of its own (dbus-run-session). With
# --own-data-home first, the bus and the program get an XDG_DATA_HOME folder made for this
# run and removed after it: the bus reads its service files from there when it starts, and
# two copies of the suite running in one build folder must not share or remove each
# other's files.
#   run-on-own-bus.sh [--own-data-home] PROGRAM [ARGS...]
if [ "$1" = "--own-data-home" ]; then
  shift
  data="$(mktemp -d "${TMPDIR:-/tmp}/pvl-test-data.XXXXXX")" || exit 1
  trap 'rm -rf "$data"' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  XDG_DATA_HOME="$data"
  export XDG_DATA_HOME
  dbus-run-session -- "$@"
  exit $?
fi
exec dbus-run-session -- "$@"
