#!/usr/bin/env bash
# Builds the program and runs the whole test suite: the release build, then
# the build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/test.sh [release|debug|all]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
which=${1:-all}

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

case "$which" in
  release) run_preset release ;;
  debug) run_preset debug ;;
  all) run_preset release; run_preset debug ;;
  *) echo "usage: $0 [release|debug|all]" >&2; exit 2 ;;
esac
