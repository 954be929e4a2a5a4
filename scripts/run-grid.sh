#!/usr/bin/env bash
# Runs a grid of vantrel-study simulation studies with Snakemake: installs
# what the workflow needs when it is absent (snakemake, python3-matplotlib,
# python3-pandas, and the build prerequisites with libcli11-dev), builds
# vantrel-study, then runs the workflow of workflow/Snakefile on
# workflow/config.yaml (the bundled default grid) with retries.
# Usage: scripts/run-grid.sh [CORES] [more snakemake arguments]
#   (default 4 cores; for instance scripts/run-grid.sh 8 --configfile my.yaml)
# The results go to results/grid/ (grid.tsv, grid.png, grid.svg).
set -euo pipefail
cd "$(dirname "$0")/.."

cores=${1:-4}
[ "$#" -gt 0 ] && shift

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
command -v snakemake >/dev/null 2>&1 || need+=(snakemake)
# The aggregation runs on the Python that runs snakemake (Debian's python3).
python=$(head -n 1 "$(command -v snakemake || echo /usr/bin/snakemake)" 2>/dev/null | sed -n 's/^#!//p')
python=${python:-/usr/bin/python3}
"$python" -c 'import matplotlib' >/dev/null 2>&1 || need+=(python3-matplotlib)
"$python" -c 'import pandas' >/dev/null 2>&1 || need+=(python3-pandas)

if [ "${#need[@]}" -gt 0 ]; then
  echo "Installing missing packages: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target vantrel-study

snakemake --cores "$cores" --retries 1 --keep-going --rerun-incomplete "$@"
echo
echo "The grid is in results/grid/: grid.tsv, grid.png, grid.svg"
