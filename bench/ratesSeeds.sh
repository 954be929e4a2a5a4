#!/usr/bin/env bash
# Steps and wall time of vantrel-rates to its stopping rule on one alignment,
# for each of several seeds: the number of steps a run needs depends on the
# seed (on the bundled lysozyme alignment a rare second topological mode,
# visited by some chains and not others, holds the PSRF of lnL above its
# limit for a while), so one seed's time says little on its own. Prints one
# line per seed and the median and quartiles of steps and wall time.
#
# usage: bench/ratesSeeds.sh [-c cores] [-s "seeds"] [-d scratch-dir] [-a alignment]
#                            [-x "extra options"] path/to/vantrel-rates
#
#   -c  cores for taskset (default 0-3); the run uses 4 chains on 4 threads
#   -s  the seeds (default: 1 to 20 and the program's default, 20240101)
#   -d  scratch folder (default rates-seeds)
#   -a  the alignment (default examples/lysozyme/lysozyme.phy)
#   -x  more options for vantrel-rates (e.g. "--weights 8,1,6,2,0")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cores=0-3 seeds="$(seq -s ' ' 1 20) 20240101" scratch=rates-seeds alignment=$root/examples/lysozyme/lysozyme.phy extra=""
while getopts "c:s:d:a:x:" opt; do
  case $opt in
    c) cores=$OPTARG ;; s) seeds=$OPTARG ;; d) scratch=$OPTARG ;; a) alignment=$OPTARG ;; x) extra=$OPTARG ;;
    *) echo "usage: $0 [-c cores] [-s seeds] [-d dir] [-a alignment] [-x options] path/to/vantrel-rates" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-c cores] [-s seeds] [-d dir] [-a alignment] [-x options] path/to/vantrel-rates" >&2; exit 2; }
rates=$(realpath "$1")
[ -x "$rates" ] || { echo "$0: $1 is not an executable" >&2; exit 1; }
mkdir -p "$scratch"
results=$scratch/seeds.tsv
printf 'seed\tsteps\twall_s\toutcome\n' > "$results"
for seed in $seeds; do
  dir=$scratch/seed-$seed
  rm -rf "$dir" && mkdir -p "$dir"
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  taskset -c "$cores" "$rates" -s "$alignment" --prefix "$dir/P" --chains 4 --threads 4 --seed "$seed" --quiet $extra \
    > "$dir/stdout" 2> "$dir/stderr"
  end=$(date +%s.%N)
  steps=$(sed -n 's/^steps made: \([0-9]*\) per chain$/\1/p' "$dir/P.log")
  outcome=$(sed -n 's/^outcome: //p' "$dir/P.log")
  wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
  printf '%s\t%s\t%s\t%s\n' "$seed" "$steps" "$wall" "$outcome" | tee -a "$results"
done
python3 - "$results" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
for name, key in (("steps per chain", "steps"), ("wall time, s", "wall_s")):
    values = sorted(float(r[key]) for r in rows)
    q = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
    print("%s: median %g, quartiles %g and %g, range %g to %g (%d seeds)"
          % (name, statistics.median(values), q[0], q[2], values[0], values[-1], len(values)))
PY
