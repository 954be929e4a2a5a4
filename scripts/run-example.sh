#!/usr/bin/env bash
# Installs the build's packages when they are absent (scripts/prerequisites.sh),
# builds the release program and runs the simulation study on the bundled
# example in the scratch folder example-run/ (kept out of git), then shows the
# comparison table. Extra arguments go to the program (for a shorter run, for
# instance: scripts/run-example.sh -b 1000 -i 2000).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh build

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target vantrel

rm -rf example-run
mkdir -p example-run/Runs example-run/Rates
cp examples/Rates/500_SH2_34_forSimulationBayes.txt example-run/Rates/
cp examples/modelTree.txt example-run/
cd example-run
../build/release/src/control/vantrel -t modelTree.txt -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt "$@" \
  > vantrel-stdout.txt 2> vantrel-stderr.txt || {
  status=$?
  echo "vantrel stopped with status $status; its messages:" >&2
  tail -n 20 vantrel-stderr.txt >&2
  exit "$status"
}
echo
echo "Comparison of the three estimates with the simulated rates (example-run/Runs/Nov17_1.0Alpha_6Tree/comparison.txt):"
cat Runs/Nov17_1.0Alpha_6Tree/comparison.txt
