#!/usr/bin/env bash
# The cost of one MCMC step of the study's chain beside one generation of a
# single MrBayes chain, on the same simulated alignment and the same model
# (JTT, a discrete gamma of 4 categories). Each program runs twice with
# different step counts, each run on one core; the per-step cost is the
# difference of the wall times over the difference of the counts, so that
# start-up, the rest of the study and MrBayes's set-up cancel.
#
# usage: bench/stepVsMrBayes.sh [-n taxa] [-l columns] [-c "cores"] [-d scratch-dir]
#                               [-g "gens1 gens2"] [-s "steps1 steps2"] path/to/bench_study
#
#   -n, -l  the alignment: simulated by the study along a model tree of n
#           taxa, l columns (default 6 x 150). With 6 taxa the tree is the
#           bundled examples/modelTree.txt, otherwise a random tree (seed 1,
#           random_tree in timingHelpers.sh).
#   -c      cores for taskset (default "0"); the four runs are spread over
#           them, runs on one core following each other
#   -d      scratch folder (default step-vs-mrbayes)
#   -g      MrBayes generations of the two runs (multiples of 100)
#   -s      chain steps of the two study runs: burn-in steps only (-B steps
#           -I 0), checked against the "." progress marks of the run
#   Defaults of -g and -s by size (taxa x columns): up to 1000 cells
#   "2000 22000" and "2000 22000"; up to 30 000 cells "2000 12000" and
#   "1000 11000"; larger "1000 6000" and "200 2200", which keeps each run
#   under about two minutes at 100 x 1000.
#
# MrBayes runs on the study's alignment (NEXUS, protein) with
#   set autoclose=yes nowarn=yes seed=1 swapseed=1;
#   prset aamodelpr=fixed(jones); lset rates=gamma ngammacat=4;
#   mcmc ngen=N nruns=1 nchains=1 samplefreq=F printfreq=F;
# and its own choice of likelihood resource, which its output names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timingHelpers.sh"

taxa=6 columns=150 cores=0 scratch=step-vs-mrbayes gens="" steps=""
while getopts "n:l:c:d:g:s:" flag; do
  case $flag in
    n) taxa=$OPTARG ;;
    l) columns=$OPTARG ;;
    c) cores=$OPTARG ;;
    d) scratch=$OPTARG ;;
    g) gens=$OPTARG ;;
    s) steps=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-n taxa] [-l columns] [-c cores] [-d scratch-dir] [-g gens] [-s steps] path/to/bench_study" >&2; exit 2; }
program=$(realpath "$1")
cells=$((taxa * columns))
if [ -z "$gens" ]; then
  if [ $cells -le 1000 ]; then gens="2000 22000"; elif [ $cells -le 30000 ]; then gens="2000 12000"; else gens="1000 6000"; fi
fi
if [ -z "$steps" ]; then
  if [ $cells -le 1000 ]; then steps="2000 22000"; elif [ $cells -le 30000 ]; then steps="1000 11000"; else steps="200 2200"; fi
fi
read -r g1 g2 <<< "$gens"
read -r s1 s2 <<< "$steps"

mkdir -p "$scratch"
scratch=$(realpath "$scratch")
if [ "$taxa" -eq 6 ]; then
  cp "$here/../examples/modelTree.txt" "$scratch/modelTree.txt"
else
  random_tree "$taxa" 1 > "$scratch/modelTree.txt"
fi
msa=Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt

study() {  # study <steps> <core>
  local dir=$scratch/study-$1
  study_dir "$dir" "$scratch/modelTree.txt"
  (cd "$dir" &&
   /usr/bin/time -v -o time.txt taskset -c "$2" "$program" "$columns" -t modelTree.txt -s "$msa" \
     -B "$1" -I 0 > stdout.txt 2> stderr.txt)
}

# The study's seed is fixed, so both study runs simulate the same alignment;
# one of them is written here first for MrBayes.
study 0 "${cores%% *}"
freq=1
for f in 1000 500 100 10; do
  if [ $((g1 % f)) -eq 0 ] && [ $((g2 % f)) -eq 0 ]; then freq=$f; break; fi
done

mrbayes() {  # mrbayes <generations> <core>
  local dir=$scratch/mb-$1
  rm -rf "$dir"
  mkdir -p "$dir"
  { mase_to_nexus "$scratch/study-0/$msa"
    cat <<NEXUS
begin mrbayes;
  set autoclose=yes nowarn=yes seed=1 swapseed=1;
  prset aamodelpr=fixed(jones);
  lset rates=gamma ngammacat=4;
  mcmc ngen=$1 nruns=1 nchains=1 samplefreq=$freq printfreq=$freq;
  quit;
end;
NEXUS
  } > "$dir/data.nex"
  (cd "$dir" && /usr/bin/time -v -o time.txt taskset -c "$2" mb data.nex < /dev/null > stdout.txt 2> stderr.txt)
}

run_jobs "$cores" "mrbayes $g2" "study $s2" "mrbayes $g1" "study $s1"

for s in "$s1" "$s2"; do
  done=$(chain_steps "$scratch/study-$s/stdout.txt")
  [ "$done" -eq "$s" ] || { echo "the study run of $s steps made $done" >&2; exit 1; }
  cmp -s "$scratch/study-0/$msa" "$scratch/study-$s/$msa" || { echo "the study run of $s steps simulated another alignment" >&2; exit 1; }
done
for g in "$g1" "$g2"; do
  last=$(awk -F'\t' '$1 ~ /^[0-9]+$/ {n = $1} END {print n}' "$scratch/mb-$g/data.nex.p")
  [ "$last" = "$g" ] || { echo "the MrBayes run of $g generations ended at ${last:-no generation}" >&2; exit 1; }
done

perStep() {  # perStep <time-file-1> <time-file-2> <count-1> <count-2>
  awk -v a="$(seconds "$1")" -v b="$(seconds "$2")" -v m="$3" -v n="$4" \
    'BEGIN {printf "%.3f ms", (b - a) / (n - m) * 1000}'
}
resource=$(awk '/Impl Name/ {sub(/.*: */, ""); print; exit}' "$scratch/mb-$g1/stdout.txt")
patterns=$(awk '/unique site patterns/ {print $4; exit}' "$scratch/mb-$g1/stdout.txt")
echo "alignment: $taxa taxa x $columns columns ($patterns site patterns), cores $cores"
printf '%-36s %16s %16s %12s\n' program "count 1" "count 2" "per step"
printf '%-36s %16s %16s %12s\n' "MrBayes generation ($resource)" "$g1: $(seconds "$scratch/mb-$g1/time.txt") s" \
  "$g2: $(seconds "$scratch/mb-$g2/time.txt") s" "$(perStep "$scratch/mb-$g1/time.txt" "$scratch/mb-$g2/time.txt" "$g1" "$g2")"
printf '%-36s %16s %16s %12s\n' "study burn-in step (-B N -I 0)" "$s1: $(seconds "$scratch/study-$s1/time.txt") s" \
  "$s2: $(seconds "$scratch/study-$s2/time.txt") s" "$(perStep "$scratch/study-$s1/time.txt" "$scratch/study-$s2/time.txt" "$s1" "$s2")"
