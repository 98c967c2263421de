#!/usr/bin/env bash
# On a machine where every listed package (run and test) is installed, the shared set-up
# of the run and test commands leaves the package manager alone (no update, no install, no network).
set -euo pipefail
root="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 1\n' "$tool" "$stubs" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
PATH="$stubs:$PATH" bash -c 'source "$1/scripts/common.sh"; pvl_install_packages test' _ "$root" || true
if [ -s "$stubs/calls" ]; then
  echo "the set-up called the package manager although everything is installed:"
  cat "$stubs/calls"
  exit 1
fi
