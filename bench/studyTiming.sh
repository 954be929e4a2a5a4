#!/usr/bin/env bash
# Times the default simulation study on the bundled example with the fast
# likelihood engine and with the reference path (VANTREL_ENGINE=reference),
# each on one core, and checks that both write the same files once the
# time-stamp lines ("# the date is ...") are removed.
#
# usage: bench/studyTiming.sh path/to/vantrel [scratch-dir] [extra program options]
set -euo pipefail
program=$(realpath "$1")
scratch=${2:-study-timing}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timingHelpers.sh"

run() {  # run <dir> <engine-or-reference>
  local dir=$1 mode=$2
  shift 2
  study_dir "$dir" "$here/../examples/modelTree.txt"
  (cd "$dir" &&
   if [ "$mode" = reference ]; then export VANTREL_ENGINE=reference; fi &&
   /usr/bin/time -v -o time.txt taskset -c 0 "$program" -t modelTree.txt \
     -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt "$@" > stdout.txt 2> stderr.txt)
}

run "$scratch/engine" engine "$@"
run "$scratch/reference" reference "$@"

te=$(seconds "$scratch/engine/time.txt")
tr=$(seconds "$scratch/reference/time.txt")
echo "engine:    ${te} s, peak $(peak "$scratch/engine/time.txt") KiB"
echo "reference: ${tr} s, peak $(peak "$scratch/reference/time.txt") KiB"
awk -v a="$tr" -v b="$te" 'BEGIN {printf "speed-up:  %.1f x\n", a / b}'
same_outputs "$scratch/engine" "$scratch/reference"
