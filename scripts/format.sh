#!/usr/bin/env bash
# Checks that every C++ file of the tree has the layout .clang-format describes; with
# --fix, rewrites the files that differ. Lists the files that differ and exits 1 when
# any does (without --fix).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
command -v clang-format > /dev/null || { echo "clang-format is missing (apt-get install clang-format)" >&2; exit 2; }
mode=check
[ "${1:-}" = "--fix" ] && mode=fix
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "$mode" = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format -i
  exit 0
fi
differing=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 \
  clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$differing" ]; then
  echo "$differing"
  echo "These files differ from .clang-format's layout: ./scripts/format.sh --fix rewrites them." >&2
  exit 1
fi
echo "Every C++ file has the house layout."
