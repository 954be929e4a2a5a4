#!/usr/bin/env bash
# Runs vantrel-rates on every alignment of a folder (or of a file that lists
# them, one path a line) with Snakemake: installs what the workflow needs
# when it is absent (scripts/prerequisites.sh: the build's packages,
# snakemake, matplotlib and pandas), builds vantrel-rates, then runs the
# workflow of workflow/batch.smk with the options of workflow/batch.yaml.
# Usage: scripts/run-batch.sh [FOLDER|LIST] [CORES] [more snakemake arguments]
#   (default: the three alignments of examples/batch on 4 cores; for
#   instance scripts/run-batch.sh ~/families 16 --config threads=4 model=WAG)
# The results go to results/batch/: batch.tsv, batch.png, and one folder
# per alignment with the run's files.
set -euo pipefail
source=${1:-examples/batch}
[ "$#" -gt 0 ] && shift
cores=${1:-4}
[ "$#" -gt 0 ] && shift
[ -e "$source" ] || { echo "run-batch.sh: no such folder or file: $source" >&2; exit 2; }
case "$cores" in '' | *[!0-9]* | 0) echo "run-batch.sh: the number of cores must be a number above 0, not $cores" >&2; exit 2 ;; esac
source=$(cd "$(dirname "$source")" && pwd)/$(basename "$source")
cd "$(dirname "$0")/.."

scripts/prerequisites.sh build workflow
# The collection runs on the Python that runs snakemake (Debian's python3).
python=$(head -n 1 "$(command -v snakemake || echo /usr/bin/snakemake)" 2>/dev/null | sed -n 's/^#!//p')
VANTREL_PYTHON=${python:-/usr/bin/python3} scripts/prerequisites.sh plot

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target vantrel-rates

# The folder goes through a config file, so that any name (digits, blanks,
# quotes) stays a path.
config=$(mktemp)
trap 'rm -f "$config"' EXIT
"${python:-/usr/bin/python3}" -c 'import json, sys; print("alignments: " + json.dumps(sys.argv[1]))' "$source" >"$config"
# A run takes the config's threads (4), or the cores given when fewer.
snakemake -s workflow/batch.smk --cores "$cores" --retries 1 --keep-going --rerun-incomplete \
  --configfile "$config" "$@"
echo
echo "The batch is in results/batch/: batch.tsv, batch.png"
