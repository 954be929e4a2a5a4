#!/usr/bin/env bash
# Builds the release program and runs its main job in the scratch folder
# example-run/ (kept out of git).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target vantrel

rm -rf example-run
mkdir -p example-run
cd example-run
../build/release/src/control/vantrel "$@"
echo
echo "Output written under example-run/:"
find . -type f | sort
