#!/usr/bin/env bash
# The default GTR run of vantrel-rates on the bundled primate mitochondrial
# DNA (examples/primates/primates.nex) beside IQ-TREE 2's tree search with
# site rates (-m GTR+F+G16 -wsr), both pinned to the same cores, alternated
# seed by seed so that both see the same load. Prints one line per run (wall
# time, vantrel-rates' steps per chain to its stopping rule, the 1-minute
# load average before the run) and the medians.
#
# usage: bench/primatesVsIqtree.sh [-c cores] [-s "seeds"] [-d scratch-dir]
#                                  [-x "extra options"] path/to/vantrel-rates
#
#   -c  cores for taskset (default 0-3); both programs use 4 threads
#   -s  the seeds (default 1 to 5)
#   -d  scratch folder (default primates-vs-iqtree)
#   -x  more options for vantrel-rates (e.g. "--weights rate-ratio=0")
#
# IQ-TREE refuses the NEXUS file's format line, so it reads the same
# alignment as relaxed PHYLIP, written here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cores=0-3 seeds="1 2 3 4 5" scratch=primates-vs-iqtree extra=""
usage="usage: $0 [-c cores] [-s seeds] [-d dir] [-x options] path/to/vantrel-rates"
while getopts "c:s:d:x:" opt; do
  case $opt in
    c) cores=$OPTARG ;; s) seeds=$OPTARG ;; d) scratch=$OPTARG ;; x) extra=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
rates=$(realpath "$1")
[ -x "$rates" ] || { echo "$0: $1 is not an executable" >&2; exit 1; }
command -v iqtree2 >/dev/null || { echo "$0: iqtree2 is not installed (Debian package iqtree)" >&2; exit 1; }
mkdir -p "$scratch"
cd "$scratch"
nexus=$root/examples/primates/primates.nex

# The matrix block as relaxed PHYLIP, carriage returns removed.
tr -d '\r' < "$nexus" | awk '
  tolower($1) == "matrix" { inside = 1; next }
  inside && $0 ~ /;/ { inside = 0 }
  inside && NF >= 2 { if (!($1 in seq)) order[++n] = $1; for (i = 2; i <= NF; i++) seq[$1] = seq[$1] $i }
  END { printf "%d %d\n", n, length(seq[order[1]]); for (k = 1; k <= n; k++) print order[k], seq[order[k]] }
' > primates.phy

now() { date +%s.%N; }
load() { cut -d' ' -f1 /proc/loadavg; }
vtimes=() itimes=() steps=()
printf 'seed\tprogram\twall_s\tsteps_per_chain\tload\n'
for seed in $seeds; do
  l=$(load) start=$(now)
  # shellcheck disable=SC2086
  taskset -c "$cores" "$rates" -s "$nexus" --prefix "v$seed" --threads 4 --seed "$seed" -q $extra > /dev/null
  wall=$(echo "$(now) - $start" | bc)
  made=$(sed -n 's/^steps made: \([0-9]*\) per chain.*/\1/p' "v$seed.log")
  printf '%s\tvantrel-rates\t%.2f\t%s\t%s\n' "$seed" "$wall" "$made" "$l"
  vtimes+=("$wall") steps+=("$made")
  l=$(load) start=$(now)
  taskset -c "$cores" iqtree2 -s primates.phy -m GTR+F+G16 -wsr -nt 4 -seed "$seed" -pre "iq$seed" -quiet -redo > /dev/null
  wall=$(echo "$(now) - $start" | bc)
  printf '%s\tIQ-TREE\t%.2f\t-\t%s\n' "$seed" "$wall" "$l"
  itimes+=("$wall")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'median\tvantrel-rates\t%.2f\t%s\t-\n' "$(median "${vtimes[@]}")" "$(median "${steps[@]}")"
printf 'median\tIQ-TREE\t%.2f\t-\t-\n' "$(median "${itimes[@]}")"
