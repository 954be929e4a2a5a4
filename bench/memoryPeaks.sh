#!/usr/bin/env bash
# The memory of vantrel-rates at scale: for each case the peak resident size
# (/usr/bin/time -v), the run's own estimate (the "memory: estimated" line of
# P.log), user and system time and the exit status, on 4 pinned cores.
#
# usage: bench/memoryPeaks.sh [-c cores] [-d dir] [-k cases] path/to/vantrel-rates [path/to/other/vantrel-rates]
#
# -c: the cores to pin to (default "0 1 2 3"); -d: the scratch folder (default
# a temporary one, removed at the end); -k: the cases to run, of dna, protein,
# saving, many, refused (default all). With a second program every case is
# run by both, one after the other, and the script says whether their
# rates, diagnostics, trees and chain logs are the same bytes.
#
# Cases (4 chains, 200 burn-in and 200 sampling steps, seed 7):
#   dna      5 x 100000 DNA columns (JC with gamma rates of shape 0.5 on a
#            fixed tree; Python's random module, seed 28)
#   protein  100 x 10000 protein, LG+G16 (bench/makeRatesAlignment.sh)
#   saving   the same within --memory 4 (the memory-saving mode is chosen)
#   many     2000 x 50 protein (bench/makeRatesAlignment.sh)
#   refused  the same under ulimit -v 400000: refused before the start
# The protein case takes about 10 GB: run one such measurement at a time.
set -euo pipefail
cores="0 1 2 3"
dir=""
cases="dna protein saving many refused"
while getopts "c:d:k:" opt; do
  case "$opt" in
    c) cores=$OPTARG ;;
    d) dir=$OPTARG ;;
    k) cases=$OPTARG ;;
    *) echo "usage: $0 [-c cores] [-d dir] [-k cases] vantrel-rates [other-vantrel-rates]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [-c cores] [-d dir] [-k cases] vantrel-rates [other-vantrel-rates]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/timingHelpers.sh
. "$here/timingHelpers.sh"
programs=()
for p in "$@"; do programs+=("$(realpath "$p")"); done
if [ -z "$dir" ]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"
cd "$dir"
cpuList=$(echo "$cores" | tr ' ' ',')

dna_alignment() {
  python3 - "$1" <<'PY'
import math, random, sys
rng = random.Random(28)
columns = 100000
rates = [rng.gammavariate(0.5, 2.0) for _ in range(columns)]
def evolve(parent, t):
    child = list(parent)
    for i in range(columns):
        if rng.random() < 0.75 * (1.0 - math.exp(-4.0 / 3.0 * t * rates[i])):
            child[i] = rng.randrange(4)
    return child
root = [rng.randrange(4) for _ in range(columns)]
x, y = evolve(root, 0.1), evolve(root, 0.15)
taxa = {"A": evolve(x, 0.1), "B": evolve(x, 0.2), "C": evolve(root, 0.3), "D": evolve(y, 0.1), "E": evolve(y, 0.25)}
with open(sys.argv[1], "w") as out:
    for name, codes in taxa.items():
        text = "".join("ACGT"[c] for c in codes)
        out.write(">" + name + "\n" + "\n".join(text[i:i + 60] for i in range(0, columns, 60)) + "\n")
PY
}

estimate() { sed -n 's/^memory: estimated \([^ ]* [A-Z]*\) in all.*/\1/p' "$1" 2>/dev/null || true; }
timeField() { awk -F': ' -v f="$2" '$1 ~ f {print $2}' "$1"; }

printf '%-8s %-8s %10s %10s %8s %8s %6s  %s\n' case program "peak MB" estimate "user s" "sys s" status note
for c in $cases; do
  case "$c" in
    dna) [ -f dna.fa ] || dna_alignment dna.fa; input=dna.fa; extra=() ;;
    protein|saving) [ -f p100.phy ] || "$here/makeRatesAlignment.sh" -n 100 -l 10000 p100.phy; input=p100.phy
                    extra=(); [ "$c" = saving ] && extra=(--memory 4) ;;
    many|refused) [ -f p2000.phy ] || "$here/makeRatesAlignment.sh" -n 2000 -l 50 p2000.phy; input=p2000.phy; extra=() ;;
    *) echo "$0: unknown case $c" >&2; exit 2 ;;
  esac
  for i in "${!programs[@]}"; do
    prefix="$c.$i"
    rm -f "$prefix".*
    limit=unlimited
    [ "$c" = refused ] && limit=400000
    set +e
    ( ulimit -v "$limit"
      /usr/bin/time -v taskset -c "$cpuList" "${programs[$i]}" -s "$input" --chains 4 --threads 4 --burnin 200 \
        --steps 200 --seed 7 --prefix "$prefix" -q "${extra[@]}" > "$prefix.out" 2> "$prefix.time" )
    status=$?
    set -e
    note=""
    [ "$status" -ne 0 ] && note=$(grep -m1 -o 'not enough memory[^;]*' "$prefix.time" || grep -m1 -i 'alloc' "$prefix.time" || true)
    printf '%-8s %-8s %10s %10s %8s %8s %6s  %s\n' "$c" "$((i + 1))" "$(awk -v k="$(peak "$prefix.time")" 'BEGIN { printf "%.0f", k * 1024 / 1e6 }')" \
      "$(estimate "$prefix.log")" "$(timeField "$prefix.time" 'User time')" "$(timeField "$prefix.time" 'System time')" \
      "$status" "$note"
  done
  if [ "${#programs[@]}" -eq 2 ] && [ -f "$c.0.rates.tsv" ] && [ -f "$c.1.rates.tsv" ]; then
    same=yes
    for f in rates.tsv diagnostics.tsv trees chain1.log chain2.log chain3.log chain4.log; do
      cmp -s "$c.0.$f" "$c.1.$f" || same=no
    done
    echo "$c: the two programs' files are the same bytes: $same"
  fi
done
