#!/usr/bin/env bash
# Accuracy of vantrel-rates's site rates on DNA beside empirical Bayes on the
# maximum-likelihood tree: alignments simulated by vantrel-study under
# GTR+G (exchangeabilities 1,4,1,1,4,1, frequencies A,C,G,T 0.3,0.2,0.2,0.3,
# a continuous gamma of shape 0.5 or 1) along random Yule trees of 12 taxa
# (500 columns) and 24 taxa (1000 columns; any other number of taxa given to
# -n also 1000) whose branches average 0.2 (tree length 0.2 (2n - 3)). For
# each alignment:
#   r_rates    Pearson correlation with the true rates of vantrel-rates -m GTR
#              (its own start, 16 categories, the stopping rule, seed 1)
#   r_EB       the same of IQ-TREE's empirical Bayes rates
#              (-m GTR+F+G16 -wsr) on its ML tree
#   coverage   share of the columns whose true rate lies in vantrel-rates's
#              95 % interval (lower95, upper95)
#   converged  1 when vantrel-rates's stopping rule was met within the cap
#
# usage: bench/dnaAccuracy.sh [-d scratch-dir] [-j parallel jobs] [-t threads per run]
#                             [-n "taxa ..."] [-r replicates] [-m max steps] [-l time limit per run]
#                             path/to/vantrel-study path/to/vantrel-rates
# Writes SCRATCH/dna-accuracy.tsv and prints it with the means per cell.
set -euo pipefail
scratch=dna-accuracy jobs=4 threads=2 sizes="12 24" reps=5 maxsteps=1000000 limit=""
while getopts "d:j:t:n:r:m:l:" flag; do
  case $flag in
    d) scratch=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) threads=$OPTARG ;;
    n) sizes=$OPTARG ;;
    r) reps=$OPTARG ;;
    m) maxsteps=$OPTARG ;;
    l) limit=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [options] path/to/vantrel-study path/to/vantrel-rates" >&2; exit 2; }
study=$(realpath "$1") rates=$(realpath "$2")
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

pearson() {  # file of true rates, file of estimates, column of the estimate (1-based, after a header)
  paste <(tail -n +2 "$1" | cut -f2) <(grep -v '^#' "$2" | tail -n +2 | cut -f"$3") | awk '
    { n++; sx += $1; sy += $2; sxx += $1 * $1; syy += $2 * $2; sxy += $1 * $2 }
    END { printf "%.4f", (n * sxy - sx * sy) / sqrt((n * sxx - sx * sx) * (n * syy - sy * sy)) }'
}

coverage() {  # file of true rates, vantrel-rates's rates file
  paste <(tail -n +2 "$1" | cut -f2) <(grep -v '^#' "$2" | tail -n +2 | cut -f6,7) | awk '
    { n++; if ($1 >= $2 && $1 <= $3) k++ } END { printf "%.4f", k / n }'
}

columns() { [ "$1" -eq 12 ] && echo 500 || echo 1000; }

one() {
  local taxa=$1 alpha=$2 rep=$3
  local dir=$scratch/n$taxa-a$alpha-r$rep
  local length
  length=$(awk -v n="$taxa" 'BEGIN { printf "%.1f", 0.2 * (2 * n - 3) }')
  mkdir -p "$dir"
  [ -s "$dir/sim/alignment.phy" ] || "$study" --random-tree "$taxa" --tree-length "$length" --alpha "$alpha" \
    --positions "$(columns "$taxa")" --model GTR --sim-rates 1,4,1,1,4,1 --sim-freqs 0.3,0.2,0.2,0.3 \
    --seed 25 --replicate "$rep" --burnin 10 --steps 10 --chains 1 --categories 4 --out "$dir/sim" -q > /dev/null
  [ -s "$dir/rates.rates.tsv" ] || "$rates" -s "$dir/sim/alignment.phy" -m GTR --seed 1 --threads "$threads" \
    --max-steps "$maxsteps" ${limit:+--time-limit "$limit"} --no-trees --prefix "$dir/rates" --redo -q > "$dir/rates.out"
  [ -s "$dir/iq.rate" ] || (cd "$dir" && iqtree2 -s sim/alignment.phy -m GTR+F+G16 -wsr -seed 1 -nt 1 -quiet -redo -pre iq > /dev/null)
  local converged=0
  grep -q '^outcome: converged' "$dir/rates.log" && converged=1
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$taxa" "$alpha" "$rep" \
    "$(pearson "$dir/sim/true-rates.tsv" "$dir/rates.rates.tsv" 3)" \
    "$(pearson "$dir/sim/true-rates.tsv" "$dir/iq.rate" 2)" \
    "$(coverage "$dir/sim/true-rates.tsv" "$dir/rates.rates.tsv")" "$converged" > "$dir/row.tsv"
}

running=0
for taxa in $sizes; do
  for alpha in 0.5 1; do
    for rep in $(seq 1 "$reps"); do
      one "$taxa" "$alpha" "$rep" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
    done
  done
done
wait
{ printf "taxa\talpha\treplicate\tr_rates\tr_EB\tcoverage\tconverged\n"
  for taxa in $sizes; do for alpha in 0.5 1; do for rep in $(seq 1 "$reps"); do
    if [ -s "$scratch/n$taxa-a$alpha-r$rep/row.tsv" ]; then cat "$scratch/n$taxa-a$alpha-r$rep/row.tsv"; fi
  done; done; done; } > "$scratch/dna-accuracy.tsv"
cat "$scratch/dna-accuracy.tsv"
awk -F '\t' 'NR > 1 { k = $1 "\t" $2; n[k]++; v[k] += $4; b[k] += $5; c[k] += $6; g[k] += $7; if (!(k in seen)) { seen[k] = 1; order[++m] = k } }
  END { printf "\nmeans\ntaxa\talpha\tr_rates\tr_EB\tdifference\tcoverage\tconverged\n"
        for (i = 1; i <= m; i++) { k = order[i]
          printf "%s\t%.4f\t%.4f\t%+.4f\t%.4f\t%d/%d\n", k, v[k] / n[k], b[k] / n[k], (v[k] - b[k]) / n[k], c[k] / n[k], g[k], n[k] } }' \
  "$scratch/dna-accuracy.tsv"
