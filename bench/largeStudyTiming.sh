#!/usr/bin/env bash
# Times the whole simulation study on a generated model tree of N taxa and L
# simulated positions, with the fast likelihood engine and with the reference
# path (VANTREL_ENGINE=reference), each on one core, and checks that both
# write the same files once the time-stamp lines are removed.
#
# usage: bench/largeStudyTiming.sh [-n taxa] [-l positions] [-c "cores"] [-d scratch-dir]
#                                  path/to/bench_study [program options]
#
#   -n  taxa of the random model tree (default 24; seed 1, see random_tree in
#       timingHelpers.sh)
#   -l  simulated positions (default 1000)
#   -c  cores for taskset (default "0"): with one core the two runs follow
#       each other on it, with two ("8 9") they run side by side, the engine
#       on the first
#   -d  scratch folder (default large-study-timing)
#
# Program options default to "-B 600 -I 600 -E 10". The default study makes
# 10 000 burn-in steps and then, with a sample every 10 steps, inference
# steps until the averaged rates converge (about 10 300 steps and 1 030
# samples on the bundled example): about 20 300 steps and 20 steps for every
# sample, half of them burn-in. On 24 taxa x 1000 columns the reference path
# needs about 0.1 s per step, 6.5 s per sample (16 categories for every
# column) and 20 s for the rest of the study, so the whole default study
# would take hours. -B 600 -I 600 -E 10 keeps those proportions (1200 steps,
# half burn-in with six calibrations, 60 samples at the default thinning)
# and keeps the reference run near 9 minutes. With fewer than 1000 samples
# the convergence test never runs, so the inference makes all its steps.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timingHelpers.sh"

taxa=24 positions=1000 cores=0 scratch=large-study-timing
while getopts "n:l:c:d:" flag; do
  case $flag in
    n) taxa=$OPTARG ;;
    l) positions=$OPTARG ;;
    c) cores=$OPTARG ;;
    d) scratch=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-n taxa] [-l positions] [-c cores] [-d scratch-dir] path/to/bench_study [options]" >&2; exit 2; }
program=$(realpath "$1")
shift
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(-B 600 -I 600 -E 10)

mkdir -p "$scratch"
scratch=$(realpath "$scratch")
random_tree "$taxa" 1 > "$scratch/modelTree.txt"

run() {  # run <engine-or-reference> <core>
  local mode=$1 core=$2 dir=$scratch/$1
  study_dir "$dir" "$scratch/modelTree.txt"
  (cd "$dir" &&
   if [ "$mode" = reference ]; then export VANTREL_ENGINE=reference; fi &&
   /usr/bin/time -v -o time.txt taskset -c "$core" "$program" "$positions" -t modelTree.txt \
     -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt "${options[@]}" > stdout.txt 2> stderr.txt)
}

run_jobs "$cores" "run engine" "run reference"

e=$scratch/engine r=$scratch/reference
echo "study: $taxa taxa x $positions positions, options ${options[*]}, cores $cores"
echo "chain steps: $(chain_steps "$e/stdout.txt"), samples: $(chain_samples "$e/stdout.txt")"
te=$(seconds "$e/time.txt")
tr=$(seconds "$r/time.txt")
echo "engine:    ${te} s, peak $(peak "$e/time.txt") KiB"
echo "reference: ${tr} s, peak $(peak "$r/time.txt") KiB"
awk -v a="$tr" -v b="$te" 'BEGIN {printf "speed-up:  %.1f x\n", a / b}'
same_outputs "$e" "$r"
