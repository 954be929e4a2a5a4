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
here=$(cd "$(dirname "$0")/.." && pwd)

run() {  # run <dir> <engine-or-reference>
  local dir=$1 mode=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir/Runs" "$dir/Rates"
  cp "$here/examples/Rates/500_SH2_34_forSimulationBayes.txt" "$dir/Rates/"
  cp "$here/examples/modelTree.txt" "$dir/"
  (cd "$dir" &&
   if [ "$mode" = reference ]; then export VANTREL_ENGINE=reference; fi &&
   /usr/bin/time -v -o time.txt taskset -c 0 "$program" -t modelTree.txt \
     -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt "$@" > stdout.txt 2> stderr.txt)
}

run "$scratch/engine" engine "$@"
run "$scratch/reference" reference "$@"

seconds() { awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$1"; }
peak() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }
te=$(seconds "$scratch/engine/time.txt")
tr=$(seconds "$scratch/reference/time.txt")
echo "engine:    ${te} s, peak $(peak "$scratch/engine/time.txt") KiB"
echo "reference: ${tr} s, peak $(peak "$scratch/reference/time.txt") KiB"
awk -v a="$tr" -v b="$te" 'BEGIN {printf "speed-up:  %.1f x\n", a / b}'

same=yes
while IFS= read -r -d '' file; do
  rel=${file#"$scratch/engine/"}
  case $rel in time.txt) continue ;; esac
  if ! cmp -s <(grep -v '^# the date is' "$file") <(grep -v '^# the date is' "$scratch/reference/$rel"); then
    echo "differs: $rel"
    same=no
  fi
done < <(find "$scratch/engine" -type f -print0)
echo "outputs identical (time stamps removed): $same"
