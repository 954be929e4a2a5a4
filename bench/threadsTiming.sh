#!/usr/bin/env bash
# One chain on one thread and on T threads at 100 taxa x 10000 columns:
#   - bench_threads: evaluations per second of the engine, whole-alignment
#     evaluations and one-branch moves (each run checks the bits against one
#     thread's);
#   - vantrel-rates on the INDELible alignment of makeRatesAlignment.sh
#     (-n 100 -l 10000, as FASTA: the PHYLIP reader takes lines of at most
#     10000 characters) with its true tree fixed (--fix-tree: alpha moves
#     only, every step a whole evaluation), one chain, 4 categories, 20
#     burn-in and 40 sampling steps; the program's "sampling took" time, and
#     whether both runs wrote the same files.
# The runs alternate, one thread then T, for `rounds` rounds, so that other
# load on the machine falls on both alike; the script prints every round and
# the medians and best figures of each.
#
# usage: bench/threadsTiming.sh [-t threads] [-r rounds] [-d dir] path/to/bench_threads path/to/vantrel-rates
set -euo pipefail
threads=4
rounds=5
dir=$(mktemp -d)
while getopts "t:r:d:" opt; do
  case "$opt" in
    t) threads=$OPTARG ;;
    r) rounds=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) echo "usage: $0 [-t threads] [-r rounds] [-d dir] bench_threads vantrel-rates" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [-t threads] [-r rounds] [-d dir] bench_threads vantrel-rates" >&2; exit 2; }
bench=$(realpath "$1")
rates=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
cd "$dir"
if [ ! -s big.fa ] || [ ! -s big.nwk ]; then
  "$here/makeRatesAlignment.sh" -n 100 -l 10000 big.phy big.nwk
  awk 'NR > 1 { print ">" $1; print $2 }' big.phy > big.fa
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { sort -g | head -n 1; }
bestHigh() { sort -g | tail -n 1; }

: > engine.txt
: > rates.txt
identical=yes
for round in $(seq 1 "$rounds"); do
  echo "round $round, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$bench" 100 10000 4 2 both 1 "$threads" | tee -a engine.txt
  for t in 1 "$threads"; do
    rm -f "r$t".*
    seconds=$("$rates" -s big.fa -t big.nwk --fix-tree --chains 1 --categories 4 --burnin 20 --steps 40 \
      --thin 10 --threads "$t" -q --prefix "r$t" | awk '/^sampling took/ { print $3 }')
    echo "vantrel-rates --threads $t: sampling took $seconds s"
    echo "$t $seconds" >> rates.txt
  done
  for suffix in rates.tsv chain1.log trees diagnostics.tsv; do
    cmp -s "r1.$suffix" "r$threads.$suffix" || identical=no
  done
done

echo
echo "summary over $rounds rounds (1 thread against $threads)"
for case in whole branch; do
  one=$(awk -v c="$case" '$1 == c && $2 == 1 { print $3 }' engine.txt | median)
  many=$(awk -v c="$case" -v t="$threads" '$1 == c && $2 == t { print $3 }' engine.txt | median)
  ratio=$(awk -v c="$case" -v t="$threads" '$1 == c && $2 == t { print $4 }' engine.txt | tr -d x | median)
  top=$(awk -v c="$case" -v t="$threads" '$1 == c && $2 == t { print $4 }' engine.txt | tr -d x | bestHigh)
  printf '%-7s evaluations/s, medians: %s on 1 thread, %s on %s; speed-up median %sx, best %sx\n' \
    "$case" "$one" "$many" "$threads" "$ratio" "$top"
done
one=$(awk '$1 == 1 { print $2 }' rates.txt | median)
many=$(awk -v t="$threads" '$1 == t { print $2 }' rates.txt | median)
oneBest=$(awk '$1 == 1 { print $2 }' rates.txt | best)
manyBest=$(awk -v t="$threads" '$1 == t { print $2 }' rates.txt | best)
awk -v a="$one" -v b="$many" -v c="$oneBest" -v d="$manyBest" -v t="$threads" 'BEGIN {
  printf "vantrel-rates sampling, medians: %.2f s on 1 thread, %.2f s on %s (%.2fx); best %.2f s and %.2f s (%.2fx)\n",
    a, b, t, a / b, c, d, c / d }'
echo "vantrel-rates files identical on 1 and $threads threads: $identical"
[ "$identical" = yes ]
