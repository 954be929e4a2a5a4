#!/usr/bin/env bash
# Single against double precision of the stored partial likelihoods
# (vantrel-rates --precision), on one alignment: three runs of the same
# settings, double and single with one seed and double with another, and
# their differences.
#
# usage: bench/precisionCheck.sh [-c cores] [-d dir] [-x "options"] alignment path/to/vantrel-rates
#
#   -c  cores for taskset (default 0-3); 4 chains on 4 threads
#   -d  scratch folder (default a temporary one, removed at the end)
#   -x  more options for vantrel-rates (default "--burnin 1000 --steps 4000")
#
# Printed:
# - lnL: over the logged states that the single and double chains share
#   (the same alpha and tree length written, before their paths part), the
#   largest difference of lnL and the largest relative to |lnL|, and how
#   many states were shared;
# - per column of the rates table (mean, sd, lower95, upper95): the mean and
#   largest absolute difference, single against double of the same seed,
#   and, beside them, double against double of another seed (the Monte
#   Carlo error the single run's difference is to be judged against);
# - user time and peak resident size of each run.
set -euo pipefail
cores="0-3"
dir=""
extra="--burnin 1000 --steps 4000"
while getopts "c:d:x:" opt; do
  case "$opt" in
    c) cores=$OPTARG ;;
    d) dir=$OPTARG ;;
    x) extra=$OPTARG ;;
    *) echo "usage: $0 [-c cores] [-d dir] [-x options] alignment vantrel-rates" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [-c cores] [-d dir] [-x options] alignment vantrel-rates" >&2; exit 2; }
alignment=$(realpath "$1")
rates=$(realpath "$2")
if [ -z "$dir" ]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"
cd "$dir"
run() {  # prefix precision seed
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %M" -o "$1.time" taskset -c "$cores" "$rates" -s "$alignment" --chains 4 --threads 4 \
    --seed "$3" --precision "$2" --prefix "$1" --redo -q $extra > "$1.out" 2> "$1.err"
}
run double double 7
run single single 7
run other double 8
python3 - <<'PY'
import csv

def table(prefix):
    with open(prefix + ".rates.tsv") as f:
        return list(csv.DictReader(f, delimiter="\t"))

def states(prefix, chain):
    with open(f"{prefix}.chain{chain}.log") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith(("#", "state"))]
    return rows

shared, largest, relative = 0, 0.0, 0.0
for chain in range(1, 5):
    for d, s in zip(states("double", chain), states("single", chain)):
        if d[0] != s[0] or d[2:4] != s[2:4]:
            break
        shared += 1
        diff = abs(float(d[1]) - float(s[1]))
        largest = max(largest, diff)
        relative = max(relative, diff / abs(float(d[1])))
print(f"lnL: {shared} shared states, largest difference {largest:.3g}, relative {relative:.3g}")
double, single, other = table("double"), table("single"), table("other")
print(f"{'column':8} {'single-double mean':>19} {'max':>9}   {'other seed mean':>16} {'max':>9}")
for column in ("mean", "sd", "lower95", "upper95"):
    a = [abs(float(x[column]) - float(y[column])) for x, y in zip(single, double)]
    b = [abs(float(x[column]) - float(y[column])) for x, y in zip(other, double)]
    print(f"{column:8} {sum(a) / len(a):19.3g} {max(a):9.3g}   {sum(b) / len(b):16.3g} {max(b):9.3g}")
PY
for p in double single other; do echo "$p: user $(cut -d' ' -f1 "$p.time") s, peak $(cut -d' ' -f2 "$p.time") KB"; done
