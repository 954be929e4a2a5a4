#!/usr/bin/env bash
# The study's fixed cost, most of it the maximum-likelihood distances of the
# neighbour-joining tree, with two builds of bench_study (say before and
# after a change of the distances): each run on one core on a random model
# tree of N taxa and L simulated positions with a short chain, and a check
# that both write the same files once the time-stamp lines are removed.
#
# usage: bench/njStartTiming.sh [-n taxa] [-l positions] [-c "cores"] [-d scratch-dir]
#                               path/to/bench_study-1 path/to/bench_study-2 [program options]
#
#   -n  taxa of the random model tree (default 100; seed 1, random_tree in
#       timingHelpers.sh)
#   -l  simulated positions (default 1000)
#   -c  cores for taskset (default "0"): with one core the runs follow each
#       other, with two they run side by side
#   -d  scratch folder (default nj-start-timing)
#
# Program options default to "-B 20 -I 0": 20 burn-in steps and no samples,
# so that the simulation, the distances, the tree and the output are nearly
# the whole run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timingHelpers.sh"

taxa=100 positions=1000 cores=0 scratch=nj-start-timing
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
[ $# -ge 2 ] || { echo "usage: $0 [-n taxa] [-l positions] [-c cores] [-d scratch-dir] bench_study-1 bench_study-2 [options]" >&2; exit 2; }
first=$(realpath "$1")
second=$(realpath "$2")
shift 2
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(-B 20 -I 0)

mkdir -p "$scratch"
scratch=$(realpath "$scratch")
random_tree "$taxa" 1 > "$scratch/modelTree.txt"

run() {  # run <1-or-2> <core>
  local dir=$scratch/run$1 program=$first
  [ "$1" = 1 ] || program=$second
  study_dir "$dir" "$scratch/modelTree.txt"
  (cd "$dir" &&
   /usr/bin/time -v -o time.txt taskset -c "$2" "$program" "$positions" -t modelTree.txt \
     -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt "${options[@]}" > stdout.txt 2> stderr.txt)
}

run_jobs "$cores" "run 1" "run 2"

echo "study: $taxa taxa x $positions positions, options ${options[*]}, cores $cores"
t1=$(seconds "$scratch/run1/time.txt")
t2=$(seconds "$scratch/run2/time.txt")
echo "first:  ${t1} s, peak $(peak "$scratch/run1/time.txt") KiB ($first)"
echo "second: ${t2} s, peak $(peak "$scratch/run2/time.txt") KiB ($second)"
awk -v a="$t1" -v b="$t2" 'BEGIN {printf "ratio:  %.1f x\n", a / b}'
same_outputs "$scratch/run1" "$scratch/run2"
