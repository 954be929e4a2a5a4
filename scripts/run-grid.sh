#!/usr/bin/env bash
# Runs a grid of vantrel-study simulation studies with Snakemake: installs
# what the workflow needs when it is absent (scripts/prerequisites.sh: the
# build's packages, snakemake, matplotlib and pandas), builds
# vantrel-study, then runs the workflow of workflow/Snakefile on
# workflow/config.yaml (the bundled default grid) with retries.
# Usage: scripts/run-grid.sh [CORES] [more snakemake arguments]
#   (default 4 cores; for instance scripts/run-grid.sh 8 --configfile my.yaml)
# The results go to results/grid/ (grid.tsv, grid.png, grid.svg).
set -euo pipefail
cd "$(dirname "$0")/.."

cores=${1:-4}
[ "$#" -gt 0 ] && shift

scripts/prerequisites.sh build workflow
# The aggregation runs on the Python that runs snakemake (Debian's python3).
python=$(head -n 1 "$(command -v snakemake || echo /usr/bin/snakemake)" 2>/dev/null | sed -n 's/^#!//p')
VANTREL_PYTHON=${python:-/usr/bin/python3} scripts/prerequisites.sh plot

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target vantrel-study

snakemake --cores "$cores" --retries 1 --keep-going --rerun-incomplete "$@"
echo
echo "The grid is in results/grid/: grid.tsv, grid.png, grid.svg"
