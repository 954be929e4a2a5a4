#!/usr/bin/env bash
# Simulation-based calibration of vantrel-rates's sampler (posteriorChain).
# Each replicate draws alpha and every branch length from the priors
# (exponential, means 1 and 0.1) on one fixed random topology, simulates a
# protein alignment (JTT, 4 gamma categories equally likely per position)
# with the project's simulator, runs a chain from the true state and records
# the rank of the true alpha and of the true tree length among the thinned
# samples (bench_sampler sbc). A correct sampler gives ranks uniform on
# 0 .. L; the script bins them into 10 bins and prints the chi-square of
# each histogram (9 degrees of freedom: 0.95 quantile 16.92, 0.99 21.67).
#
# usage: bench/samplerCalibration.sh [-n replicates] [-x taxa] [-l positions] [-b burn-in]
#                                    [-s steps] [-t thinning] [-j jobs] [-d dir] [-k screen] [-e weight]
#                                    [-H heated] [-L heat] path/to/bench_sampler
#   -k  gamma categories of the chains' screen (two-stage acceptance; default 0:
#       none; the model has 4)
#   -e  the weight of eSPR, the regraft with a local bias, in place of SPR's
#       (default 0: SPR as by default)
#   -H  Metropolis-coupled chains per replicate, only the cold one sampled
#       (default 1: a chain alone); -L their heat (default 0.1)
#   defaults: 300 replicates of 6 taxa x 100 positions, burn-in 2000,
#   20000 steps thinned every 100 (200 samples), 4 jobs, seed 2026.
set -euo pipefail
reps=300 taxa=6 positions=100 burn=2000 steps=20000 thin=100 jobs=4 scratch=sampler-calibration screen=0 espr=0 heated=1 heat=0.1
while getopts "n:x:l:b:s:t:j:d:k:e:H:L:" flag; do
  case $flag in
    n) reps=$OPTARG ;;
    x) taxa=$OPTARG ;;
    l) positions=$OPTARG ;;
    b) burn=$OPTARG ;;
    s) steps=$OPTARG ;;
    t) thin=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) scratch=$OPTARG ;;
    k) screen=$OPTARG ;;
    e) espr=$OPTARG ;;
    H) heated=$OPTARG ;;
    L) heat=$OPTARG ;;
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
  "$program" sbc "$count" "$taxa" "$positions" "$burn" "$steps" "$thin" 2026 "$first" "$screen" "$espr" "$heated" "$heat" > "$scratch/ranks-$j.txt" &
done
wait
cat "$scratch"/ranks-*.txt | sort -n > "$scratch/ranks.txt"
# columns: replicate samples alpha-rank length-rank alpha length alpha-ESS
awk -v bins=10 '
  { n++; L = $2; a[int($3 * bins / (L + 1))]++; t[int($4 * bins / (L + 1))]++; ess += $7 }
  END {
    e = n / bins
    for (b = 0; b < bins; b++) { ca += (a[b] - e) ^ 2 / e; ct += (t[b] - e) ^ 2 / e; ha = ha " " a[b] + 0; ht = ht " " t[b] + 0 }
    printf "replicates %d, samples per replicate %d, mean ESS of alpha %.0f\n", n, L, ess / n
    printf "alpha rank histogram:       %s   chi-square %.2f (9 df)\n", ha, ca
    printf "tree length rank histogram: %s   chi-square %.2f (9 df)\n", ht, ct
  }' "$scratch/ranks.txt"
