#!/usr/bin/env bash
# Accuracy of vantrel-rates's site rates under the two branch-length priors,
# beside empirical Bayes on the maximum-likelihood tree: protein alignments
# of 150 columns simulated under WAG along random birth-death trees (Yule,
# every branch 0.3 long on average: tree length 0.3 (2n - 3)) of 12 and 24
# taxa, gamma rates of shape 0.5 and 1, five replicates each. For each
# alignment the Pearson correlation with the true rates of
#   exp       vantrel-rates -m WAG --branch-prior exp:0.1 (every branch
#             exponential, mean 0.1)
#   gammadir  vantrel-rates -m WAG --branch-prior gammadir:1,0.1,1,1
#   EB        IQ-TREE's empirical Bayes rates (-m WAG+G16 -wsr) on its ML tree
# both samplers with their defaults (16 categories, the stopping rule, seed 1).
#
# usage: bench/branchPriorAccuracy.sh [-d scratch-dir] [-j parallel jobs] [-t threads per run]
#                                     path/to/vantrel-study path/to/vantrel-rates
# Writes SCRATCH/accuracy.tsv (taxa, alpha, replicate, tree length, the three
# correlations) and prints it with the means per cell.
set -euo pipefail
scratch=branch-prior-accuracy jobs=3 threads=4
while getopts "d:j:t:" flag; do
  case $flag in
    d) scratch=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) threads=$OPTARG ;;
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

one() {
  local taxa=$1 alpha=$2 rep=$3
  local dir=$scratch/n$taxa-a$alpha-r$rep
  local length
  length=$(awk -v n="$taxa" 'BEGIN { printf "%.1f", 0.3 * (2 * n - 3) }')
  mkdir -p "$dir"
  [ -s "$dir/sim/alignment.phy" ] || "$study" --random-tree "$taxa" --tree-length "$length" --alpha "$alpha" --positions 150 --model WAG \
    --seed 25 --replicate "$rep" --burnin 10 --steps 10 --chains 1 --categories 4 --out "$dir/sim" > /dev/null
  [ -s "$dir/exp.rates.tsv" ] || "$rates" -s "$dir/sim/alignment.phy" -m WAG --branch-prior exp:0.1 --seed 1 --threads "$threads" --prefix "$dir/exp" --redo -q > /dev/null
  [ -s "$dir/gammadir.rates.tsv" ] || "$rates" -s "$dir/sim/alignment.phy" -m WAG --branch-prior gammadir:1,0.1,1,1 --seed 1 --threads "$threads" \
    --prefix "$dir/gammadir" --redo -q > /dev/null
  [ -s "$dir/iq.rate" ] || (cd "$dir" && iqtree2 -s sim/alignment.phy -m WAG+G16 -wsr -seed 1 -nt 1 -quiet -redo -pre iq > /dev/null)
  local tl
  tl=$(awk '{ s = $0; while (match(s, /:[0-9.eE+-]+/)) { t += substr(s, RSTART + 1, RLENGTH - 1); s = substr(s, RSTART + RLENGTH) } }
           END { printf "%.3f", t }' "$dir/sim/model-tree.nwk")
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$taxa" "$alpha" "$rep" "$tl" \
    "$(pearson "$dir/sim/true-rates.tsv" "$dir/exp.rates.tsv" 3)" \
    "$(pearson "$dir/sim/true-rates.tsv" "$dir/gammadir.rates.tsv" 3)" \
    "$(pearson "$dir/sim/true-rates.tsv" "$dir/iq.rate" 2)" > "$dir/row.tsv"
}

running=0
for taxa in 12 24; do
  for alpha in 0.5 1; do
    for rep in 1 2 3 4 5; do
      one "$taxa" "$alpha" "$rep" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
    done
  done
done
wait
{ printf "taxa\talpha\treplicate\ttree_length\tr_exp\tr_gammadir\tr_EB\n"
  for taxa in 12 24; do for alpha in 0.5 1; do for rep in 1 2 3 4 5; do
    cat "$scratch/n$taxa-a$alpha-r$rep/row.tsv"
  done; done; done; } > "$scratch/accuracy.tsv"
cat "$scratch/accuracy.tsv"
awk -F '\t' 'NR > 1 { k = $1 "\t" $2; n[k]++; e[k] += $5; g[k] += $6; b[k] += $7; if (!(k in seen)) { seen[k] = 1; order[++m] = k } }
  END { printf "\nmeans\ntaxa\talpha\tr_exp\tr_gammadir\tr_EB\n"
        for (i = 1; i <= m; i++) { k = order[i]; printf "%s\t%.4f\t%.4f\t%.4f\n", k, e[k] / n[k], g[k] / n[k], b[k] / n[k] } }' \
  "$scratch/accuracy.tsv"
