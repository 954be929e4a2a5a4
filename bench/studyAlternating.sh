#!/usr/bin/env bash
# Times the default simulation study on the bundled example with two (or
# more) builds of vantrel, in turn, round after round, each run on the same
# single core, and prints the median and the minimum wall time of each
# build; then checks that the last runs of the first and of every other
# build wrote the same files once the time-stamp lines are removed. Taking
# the runs in turn spreads the other work of the machine over all builds.
#
# usage: bench/studyAlternating.sh [-c core] [-r rounds] [-d scratch-dir] vantrel-a vantrel-b [...]
set -euo pipefail
core=0
rounds=9
scratch=study-alternating
while getopts "c:r:d:" option; do
  case $option in
    c) core=$OPTARG ;;
    r) rounds=$OPTARG ;;
    d) scratch=$OPTARG ;;
    *) echo "usage: $0 [-c core] [-r rounds] [-d scratch-dir] vantrel-a vantrel-b [...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { echo "usage: $0 [-c core] [-r rounds] [-d scratch-dir] vantrel-a vantrel-b [...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timingHelpers.sh"

programs=()
for p in "$@"; do programs+=("$(realpath "$p")"); done
mkdir -p "$scratch"
for ((r = 1; r <= rounds; r++)); do
  for i in "${!programs[@]}"; do
    dir=$scratch/build$i
    study_dir "$dir" "$here/../examples/modelTree.txt"
    (cd "$dir" && /usr/bin/time -v -o time.txt taskset -c "$core" "${programs[$i]}" -t modelTree.txt \
       -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt > stdout.txt 2> stderr.txt)
    seconds "$dir/time.txt" >> "$scratch/times$i.txt"
  done
done
for i in "${!programs[@]}"; do
  sort -n "$scratch/times$i.txt" | awk -v name="${programs[$i]}" \
    '{t[NR] = $1} END {printf "%s: median %.2f s, minimum %.2f s over %d runs\n", name, t[int((NR + 1) / 2)], t[1], NR}'
  rm -f "$scratch/times$i.txt"
done
status=0
for i in "${!programs[@]}"; do
  [ "$i" -eq 0 ] && continue
  same_outputs "$scratch/build0" "$scratch/build$i" || status=1
done
exit $status
