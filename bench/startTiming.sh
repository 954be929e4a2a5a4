#!/usr/bin/env bash
# Time to convergence of vantrel-rates from its two starts without a tree:
# --start ml (the neighbour-joining tree improved by maximum likelihood, the
# default) and --start nj (the neighbour-joining tree as it is), beside
# IQ-TREE's whole search on the same model with four gamma categories. Each
# vantrel-rates run has the stopping rule's defaults and a cap on its steps;
# every run has the same threads. Prints one line per run:
#   alignment  start  seed  wall-s  start-s  steps-per-chain  outcome
# and IQ-TREE's line (start "iqtree", its lnL in the outcome).
#
# usage: bench/startTiming.sh [-T threads] [-x max-steps] [-S "seeds"] [-d scratch-dir] [-p] [-o "options"]
#                             path/to/vantrel-rates alignment[:model] ...
#
#   -T  threads of every run (default 4)
#   -x  --max-steps of vantrel-rates (default 200000)
#   -S  seeds of vantrel-rates (default "1")
#   -d  scratch folder (default start-timing)
#   -p  the two starts of one alignment and seed side by side (each with
#       its threads), so that both see the same load of the machine
#   -o  further options of every vantrel-rates run (say "--weights SPR=0,eSPR=2")
#
# The model defaults to GTR for DNA and LG for protein, as vantrel-rates
# chooses; IQ-TREE is given MODEL+G4.
set -euo pipefail
threads=4 maxSteps=200000 seeds=1 scratch=start-timing parallel=0 extra=""
while getopts "T:x:S:d:po:" flag; do
  case $flag in
    T) threads=$OPTARG ;;
    x) maxSteps=$OPTARG ;;
    S) seeds=$OPTARG ;;
    d) scratch=$OPTARG ;;
    p) parallel=1 ;;
    o) extra=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { echo "usage: $0 [options] path/to/vantrel-rates alignment[:model] ..." >&2; exit 2; }
rates=$(realpath "$1")
shift
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

# run <alignment> <model> <start> <seed>: one line of figures
run() {
  local aln=$1 model=$2 start=$3 seed=$4 name
  name=$(basename "${aln%.*}")
  local dir=$scratch/$name-$start-$seed
  rm -rf "$dir" && mkdir -p "$dir"
  local modelOption=() extraOptions=()
  [ -z "$model" ] || modelOption=(-m "$model")
  # shellcheck disable=SC2206
  [ -z "$extra" ] || extraOptions=($extra)
  local t0 t1
  t0=$(date +%s.%N)
  "$rates" -s "$aln" "${modelOption[@]}" "${extraOptions[@]}" --start "$start" --seed "$seed" --threads "$threads" \
    --max-steps "$maxSteps" --prefix "$dir/run" -q > "$dir/stdout" 2> "$dir/stderr" || true
  t1=$(date +%s.%N)
  local startSeconds steps outcome
  startSeconds=$(awk -F': ' '/^time reading and starting trees/ { print $2 + 0 }' "$dir/run.log")
  steps=$(awk '/samples per chain after/ { for (i = 1; i <= NF; i++) if ($i == "after") print $(i + 1) }' "$dir/stdout")
  outcome=$(grep -o -m1 -E 'converged|DID NOT CONVERGE' "$dir/stdout" || echo "?")
  printf '%s\t%s\t%s\t%.1f\t%.1f\t%s\t%s\n' "$name" "$start" "$seed" "$(echo "$t1 - $t0" | bc)" \
    "$startSeconds" "$steps" "$outcome"
}

printf 'alignment\tstart\tseed\twall-s\tstart-s\tsteps\toutcome\n'
for item in "$@"; do
  aln=$(realpath "${item%%:*}") model=""
  [ "$item" = "${item%%:*}" ] || model=${item#*:}
  for seed in $seeds; do
    if [ "$parallel" = 1 ]; then
      run "$aln" "$model" ml "$seed" > "$scratch/line-ml" &
      run "$aln" "$model" nj "$seed" > "$scratch/line-nj" &
      wait
      cat "$scratch/line-ml" "$scratch/line-nj"
    else
      run "$aln" "$model" ml "$seed"
      run "$aln" "$model" nj "$seed"
    fi
  done
  # IQ-TREE on the model vantrel-rates used (from its log)
  name=$(basename "${aln%.*}")
  iqModel=$(awk '/^model: / { print $2; exit }' "$scratch/$name"-*-"${seeds%% *}"/run.log 2> /dev/null || true)
  [ -n "$iqModel" ] || { echo "$name: no run.log of vantrel-rates to take the model from" >&2; continue; }
  dir=$scratch/$name-iqtree
  rm -rf "$dir" && mkdir -p "$dir"
  t0=$(date +%s.%N)
  iqtree2 -s "$aln" -m "$iqModel+G4" -nt "$threads" -seed 1 -pre "$dir/iq" -quiet > /dev/null 2>&1 || true
  t1=$(date +%s.%N)
  lnL=$(awk '/^Log-likelihood of the tree:/ { print $5 }' "$dir/iq.iqtree")
  printf '%s\t%s\t%s\t%.1f\t%s\t%s\t%s\n' "$name" iqtree 1 "$(echo "$t1 - $t0" | bc)" - - "lnL $lnL"
done
