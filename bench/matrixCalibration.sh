#!/usr/bin/env bash
# Simulation-based calibration of the average over protein matrices
# (-m mixed; bench_sampler sbc-mixed). Each replicate draws the matrix (each
# with probability 1/n), alpha and the branch lengths from their priors,
# simulates a protein alignment along one fixed random topology with the
# project's simulator, runs a chain from the true state and records the
# share of the thinned samples at each matrix, and the ranks of the true
# alpha and tree length.
#
# The matrix is discrete, so its rank is no test: over R replicates the
# count O_k of replicates whose true matrix is k has, given the alignments,
# the mean E_k = sum_r p_rk (p_rk the posterior probability of matrix k in
# replicate r) and the covariance C = sum_r (diag(p_r) - p_r p_r'), when the
# posteriors are right. The script prints O, E, the posterior share
# averaged over replicates (1/n each under the prior), the chi-square
# d' C^-1 d of d = O - E over the first n - 1 matrices (n - 1 degrees of
# freedom: 2 for three matrices, 0.95 quantile 5.99, 0.99 9.21), and the
# rank histograms of alpha and the tree length with their chi-squares (9
# degrees of freedom: 0.95 quantile 16.92, 0.99 21.67). The shares are
# estimates from the chain, so C is a little too small: the chi-square errs
# towards too large.
#
# usage: bench/matrixCalibration.sh [-m matrices] [-n replicates] [-x taxa] [-l positions]
#                                   [-b burn-in] [-s steps] [-t thinning] [-j jobs] [-d dir]
#                                   path/to/bench_sampler
#   defaults: -m JTT,WAG,LG, 200 replicates of 6 taxa x 50 positions,
#   burn-in 2000, 20000 steps thinned every 100 (200 samples), 4 jobs,
#   seed 2027.
set -euo pipefail
matrices=JTT,WAG,LG reps=200 taxa=6 positions=50 burn=2000 steps=20000 thin=100 jobs=4 scratch=matrix-calibration
while getopts "m:n:x:l:b:s:t:j:d:" flag; do
  case $flag in
    m) matrices=$OPTARG ;;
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
  "$program" sbc-mixed "$matrices" "$count" "$taxa" "$positions" "$burn" "$steps" "$thin" 2027 "$first" \
    > "$scratch/shares-$j.txt" &
done
wait
cat "$scratch"/shares-*.txt | sort -n > "$scratch/shares.txt"
# columns: replicate samples true-matrix share-1 .. share-n alpha-rank length-rank
awk -v bins=10 -v names="$matrices" '
  {
    R++; L = $2; n = NF - 5; o[$3 + 1]++
    for (i = 1; i <= n; i++) { p[i] = $(3 + i); e[i] += p[i] }
    for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) c[i, j] += (i == j ? p[i] : 0) - p[i] * p[j]
    a[int($(NF - 1) * bins / (L + 1))]++; t[int($NF * bins / (L + 1))]++
  }
  # d^T C^-1 d over the first n - 1 matrices, by Gauss-Jordan elimination
  function quadratic(m,   i, j, k, f, x, s) {
    for (i = 1; i <= m; i++) { x[i] = o[i] - e[i]; for (j = 1; j <= m; j++) g[i, j] = c[i, j] }
    for (i = 1; i <= m; i++) { for (j = 1; j <= m; j++) inv[i, j] = (i == j) }
    for (k = 1; k <= m; k++) {
      f = g[k, k]
      for (j = 1; j <= m; j++) { g[k, j] /= f; inv[k, j] /= f }
      for (i = 1; i <= m; i++) if (i != k) {
        f = g[i, k]
        for (j = 1; j <= m; j++) { g[i, j] -= f * g[k, j]; inv[i, j] -= f * inv[k, j] }
      }
    }
    s = 0
    for (i = 1; i <= m; i++) for (j = 1; j <= m; j++) s += x[i] * inv[i, j] * x[j]
    return s
  }
  END {
    split(names, name, ",")
    printf "mixed(%s): replicates %d, samples per replicate %d\n", names, R, L
    for (i = 1; i <= n; i++)
      printf "%-8s drawn %4d   posterior sum %8.2f   mean posterior share %.4f (prior %.4f)\n",
             name[i], o[i] + 0, e[i], e[i] / R, 1 / n
    printf "matrix chi-square %.2f (%d df)\n", quadratic(n - 1), n - 1
    x = R / bins
    for (b = 0; b < bins; b++) { ca += (a[b] - x) ^ 2 / x; ct += (t[b] - x) ^ 2 / x; ha = ha " " a[b] + 0; ht = ht " " t[b] + 0 }
    printf "alpha      %s   chi-square %.2f (9 df)\n", ha, ca
    printf "TL         %s   chi-square %.2f (9 df)\n", ht, ct
  }' "$scratch/shares.txt"
