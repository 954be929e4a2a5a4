#!/usr/bin/env bash
# The growth of vantrel-rates' cost with the taxa and with the columns,
# beside IQ-TREE 2 (`-m LG+G16 -wsr`, its tree search and empirical-Bayes
# site rates) on the same alignments and the same number of threads.
#
# usage: bench/scalingTable.sh [-t threads] [-j jobs] [-d dir] [-w seconds]
#                              [-c cores] [-p "rates iqtree"] path/to/vantrel-rates CASE...
#
# A CASE is TAXAxCOLUMNS (e.g. 24x1000); its alignment is written by
# bench/makeRatesAlignment.sh -n TAXA -l COLUMNS (LG, gamma shape 0.8, a
# random birth-death tree of total length 10, seed 20261225). Each program
# runs once per case with -t threads (default 4): vantrel-rates with 4
# chains to its stopping rule (`--threads T -q`), IQ-TREE with `-T T -seed
# 1`. -j runs that many of the runs at once (default 2); -w stops a run
# after that many seconds (default 3600; the row then says "stopped", and for
# vantrel-rates gives the steps per chain made by then and the cap over
# them as the cost per step, the start included); -c pins every run to
# those cores (a taskset list such as 8-11); -s only writes the table of
# the runs already in dir. Every run is timed by /usr/bin/time -v (around
# the cap, so that a stopped run keeps its peak). IQ-TREE runs with OMP_WAIT_POLICY=PASSIVE: on a machine
# shared with other work its threads otherwise spin at every barrier while
# the cores are taken, and a run of minutes took most of an hour.
#
# Output: one tab-separated row per run on standard output (and in
# dir/table.tsv): case, taxa, columns, patterns (IQ-TREE's count), program,
# wall seconds, peak resident KiB, steps per chain (vantrel-rates), the
# sampling's seconds per step of every chain (vantrel-rates: the burn-in
# and the sampling over the steps made), and the outcome.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
threads=4 jobs=2 scratch=scaling-table limit=3600 programs="rates iqtree" summary=0 cores=""
while getopts "t:j:d:w:c:p:s" flag; do
  case $flag in
    t) threads=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) scratch=$OPTARG ;;
    w) limit=$OPTARG ;;
    c) cores=$OPTARG ;;
    p) programs=$OPTARG ;;
    s) summary=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { echo "usage: $0 [-t threads] [-j jobs] [-d dir] [-w seconds] [-c cores] [-p programs] vantrel-rates CASE..." >&2; exit 2; }
pin=()
[ -z "$cores" ] || pin=(taskset -c "$cores")
rates=$(realpath "$1")
shift
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

runOne() {  # runOne <case> <program>
  local name=$1 program=$2 taxa columns dir status=0
  taxa=${name%x*} columns=${name#*x}
  dir=$scratch/$name/$program
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$scratch/$name/aln.phy" "$dir/aln.phy"
  if [ "$program" = rates ]; then
    (cd "$dir" && "${pin[@]}" /usr/bin/time -v -o time.txt timeout "$limit" "$rates" -s aln.phy --threads "$threads" -q \
       > stdout.txt 2> stderr.txt) || status=$?
  else
    (cd "$dir" && OMP_WAIT_POLICY=PASSIVE "${pin[@]}" /usr/bin/time -v -o time.txt timeout "$limit" iqtree2 -s aln.phy -m LG+G16 -wsr -T "$threads" \
       -seed 1 -quiet > stdout.txt 2> stderr.txt) || status=$?
  fi
  echo "$status" > "$dir/status.txt"
}

row() {  # row <case> <program>
  local name=$1 program=$2 dir wall peak steps="NA" perStep="NA" outcome patterns
  dir=$scratch/$name/$program
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$dir/time.txt" 2>/dev/null || echo NA)
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/time.txt" 2>/dev/null || echo NA)
  # IQ-TREE's report, or its log when it was stopped before the report.
  patterns=$(cat "$scratch/$name"/iqtree/aln.phy.iqtree "$scratch/$name"/iqtree/aln.phy.log 2>/dev/null |
    grep -o "[0-9]* distinct patterns" | awk '{print $1}' | head -1 || true)
  outcome="status $(cat "$dir/status.txt")"
  [ "$(cat "$dir/status.txt")" = 124 ] && outcome="stopped after $wall s"
  if [ "$program" = rates ] && grep -q "stopped by SIGTERM after" "$dir/stderr.txt" 2>/dev/null; then
    steps=$(sed -n 's/.*stopped by SIGTERM after \([0-9]*\) steps per chain.*/\1/p' "$dir/stderr.txt")
    outcome="stopped after $wall s, not converged"
    perStep=$(awk -v steps="$steps" -v wall="$wall" 'BEGIN {if (steps > 0) printf "%.5f", wall / steps}')
  fi
  if [ "$program" = rates ] && [ -f "$dir/aln.phy.log" ]; then
    steps=$(awk '/^steps made:/ {print $3}' "$dir/aln.phy.log")
    outcome=$(awk -F': ' '/^outcome:/ {print $2}' "$dir/aln.phy.log")
    perStep=$(awk -v steps="$steps" -F': ' '/^time in all:/ {t = $2 + 0} /^time reading and starting trees:/ {s = $2 + 0}
      END {if (steps > 0) printf "%.5f", (t - s) / steps}' "$dir/aln.phy.log")
  fi
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$name" "${name%x*}" "${name#*x}" "${patterns:-NA}" "$program" \
    "$wall" "$peak" "$steps" "$perStep" "$outcome"
}

queue=()
for name in "$@"; do
  mkdir -p "$scratch/$name"
  [ "$summary" = 1 ] || [ -f "$scratch/$name/aln.phy" ] ||
    "$here/makeRatesAlignment.sh" -n "${name%x*}" -l "${name#*x}" "$scratch/$name/aln.phy"
  for program in $programs; do queue+=("$name $program"); done
done
running=0
[ "$summary" = 1 ] || for item in "${queue[@]}"; do
  # shellcheck disable=SC2086
  runOne $item &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
[ "$summary" = 1 ] || wait || true
printf "case\ttaxa\tcolumns\tpatterns\tprogram\twall_s\tpeak_KiB\tsteps\ts_per_step\toutcome\n" | tee "$scratch/table.tsv"
for item in "${queue[@]}"; do
  # shellcheck disable=SC2086
  [ -f "$scratch/${item% *}/${item#* }/status.txt" ] && row $item | tee -a "$scratch/table.tsv"
done
