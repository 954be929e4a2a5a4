#!/usr/bin/env bash
# Simulation-based calibration of the parameters of the DNA models, of a
# protein matrix's +I with +F (-p) and of the gamma-Dirichlet branch-length
# prior (bench_sampler sbc-dna, sbc-protein). Each
# replicate draws alpha, the branch lengths and the model's parameters from
# their priors (frequencies and exchangeabilities flat Dirichlet,
# kappa/(1 + kappa) uniform, the proportion of invariable sites uniform;
# branch lengths exponential with mean 0.1, or gammadir(1, 0.1, 1, 1) with
# -g), simulates DNA (or protein, its frequencies flat Dirichlet with +F,
# the chain's fixed to the simulated alignment's own) along one fixed random
# topology with the project's
# simulator, runs a chain from the true state and records the rank of each
# true value among the thinned samples. A correct sampler gives ranks
# uniform on 0 .. L; the script bins them into 10 bins and prints each
# parameter's histogram and chi-square (9 degrees of freedom: 0.95 quantile
# 16.92, 0.99 21.67).
#
# usage: bench/modelCalibration.sh [-m model] [-p] [-g] [-n replicates] [-x taxa] [-l positions]
#                                  [-b burn-in] [-s steps] [-t thinning] [-j jobs] [-d dir]
#                                  path/to/bench_sampler
#   defaults: -m HKY+I, 200 replicates of 6 taxa x 200 positions, burn-in
#   2000, 20000 steps thinned every 100 (200 samples), 4 jobs, seed 2027.
set -euo pipefail
kind=dna model=HKY+I reps=200 taxa=6 positions=200 burn=2000 steps=20000 thin=100 jobs=4 scratch=model-calibration prior=exp
while getopts "m:pgn:x:l:b:s:t:j:d:" flag; do
  case $flag in
    m) model=$OPTARG ;;
    p) kind=protein ;;
    g) prior=gammadir ;;
    n) reps=$OPTARG ;;
    x) taxa=$OPTARG ;;
    l) positions=$OPTARG ;;
    b) burn=$OPTARG ;;
    s) steps=$OPTARG ;;
    t) thin=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) scratch=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [options] path/to/bench_sampler" >&2; exit 2; }
program=$(realpath "$1")
mkdir -p "$scratch"
per=$(( (reps + jobs - 1) / jobs ))
for j in $(seq 0 $((jobs - 1))); do
  first=$((j * per))
  count=$(( reps - first < per ? reps - first : per ))
  [ "$count" -gt 0 ] || continue
  "$program" sbc-$kind "$model" "$count" "$taxa" "$positions" "$burn" "$steps" "$thin" 2027 "$first" "$prior" \
    > "$scratch/ranks-$j.txt" &
done
wait
cat "$scratch"/ranks-*.txt | sort -n > "$scratch/ranks.txt"
# The first line of bench_sampler's output names the columns after
# "replicate samples": alpha TL and the model's parameters.
labels=$("$program" sbc-$kind-labels "$model")
awk -v bins=10 -v labels="alpha TL $labels" -v model="$model" -v prior="$prior" '
  { n++; L = $2; for (k = 3; k <= NF; k++) h[k, int($k * bins / (L + 1))]++; fields = NF }
  END {
    split(labels, name, " ")
    e = n / bins
    printf "%s, branch lengths %s: replicates %d, samples per replicate %d\n", model, prior, n, L
    for (k = 3; k <= fields; k++) {
      c = 0; line = ""
      for (b = 0; b < bins; b++) { c += (h[k, b] - e) ^ 2 / e; line = line " " h[k, b] + 0 }
      printf "%-10s %s   chi-square %.2f (9 df)\n", name[k - 2], line, c
    }
  }' "$scratch/ranks.txt"
