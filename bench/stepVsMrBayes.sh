#!/usr/bin/env bash
# The cost of one MCMC step of the study's chain beside one generation of a
# single MrBayes chain, on the same simulated alignment and the same model
# (JTT, a discrete gamma of 4 categories). Each program runs twice with
# different step counts; the per-step cost is the difference of the wall
# times over the difference of the counts, so that start-up, the rest of the
# study and MrBayes's set-up cancel.
#
# usage: bench/stepVsMrBayes.sh [-n taxa] [-l columns] [-c "cores"] [-t "cores"] [-d scratch-dir]
#                               [-g "gens1 gens2"] [-s "steps1 steps2"] path/to/bench_study
#
#   -n, -l  the alignment: simulated by the study along a model tree of n
#           taxa, l columns (default 6 x 150). With 6 taxa the tree is the
#           bundled examples/modelTree.txt, otherwise a random tree (seed 1,
#           random_tree in timingHelpers.sh).
#   -c      cores for taskset (default "0"); the one-core runs (the study's and
#           MrBayes's in double precision) are spread over them, runs on one
#           core following each other
#   -t      the cores of MrBayes's default runs, which use BEAGLE's threads
#           (default: the first core of -c); they run one after another once
#           the one-core runs are done
#   -d      scratch folder (default step-vs-mrbayes)
#   -g      MrBayes generations of the two runs (multiples of 100)
#   -s      chain steps of the two study runs: burn-in steps only (-B steps
#           -I 0), checked against the "." progress marks of the run
#   Defaults of -g and -s by size (taxa x columns): up to 1000 cells
#   "2000 22000" and "2000 22000"; up to 30 000 cells "2000 12000" and
#   "1000 11000"; up to 300 000 cells "1000 6000" and "200 2200"; larger
#   "100 600" and "50 300".
#
# MrBayes runs on the study's alignment (NEXUS, protein) with
#   set autoclose=yes nowarn=yes seed=1 swapseed=1;
#   prset aamodelpr=fixed(jones); lset rates=gamma ngammacat=4;
#   mcmcp nruns=1 nchains=1 samplefreq=F printfreq=F;
# in four variants: two likelihood codes,
#   default  MrBayes's own choice: BEAGLE's CPU code in single precision with
#            its threads (CPU-Single, THREADING_CPP), on the cores of -t
#   double   set beagleprecision=double beaglethreads=no (CPU-SSE-Double,
#            THREADING_NONE), on one core
# each with MrBayes's default moves and with the study's move mix (all
# branches 5, alpha 2, interchange 3 in 10):
#   propset ExtSPR(Tau,V)$prob=0 ExtTBR(Tau,V)$prob=0 ParsSPR(Tau,V)$prob=0
#           Multiplier(V)$prob=0 Nodeslider(V)$prob=0;
#   propset TLMultiplier(V)$prob=5 Multiplier(Alpha)$prob=2 NNI(Tau,V)$prob=3;
# then mcmc ngen=N. The resource each run used is checked against its output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timingHelpers.sh"

taxa=6 columns=150 cores=0 threadCores="" scratch=step-vs-mrbayes gens="" steps=""
while getopts "n:l:c:t:d:g:s:" flag; do
  case $flag in
    n) taxa=$OPTARG ;;
    l) columns=$OPTARG ;;
    c) cores=$OPTARG ;;
    t) threadCores=$OPTARG ;;
    d) scratch=$OPTARG ;;
    g) gens=$OPTARG ;;
    s) steps=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-n taxa] [-l columns] [-c cores] [-t cores] [-d scratch-dir] [-g gens] [-s steps] path/to/bench_study" >&2; exit 2; }
[ -n "$threadCores" ] || threadCores=${cores%% *}
program=$(realpath "$1")
cells=$((taxa * columns))
if [ -z "$gens" ]; then
  if [ $cells -le 1000 ]; then gens="2000 22000"; elif [ $cells -le 30000 ]; then gens="2000 12000";
  elif [ $cells -le 300000 ]; then gens="1000 6000"; else gens="100 600"; fi
fi
if [ -z "$steps" ]; then
  if [ $cells -le 1000 ]; then steps="2000 22000"; elif [ $cells -le 30000 ]; then steps="1000 11000";
  elif [ $cells -le 300000 ]; then steps="200 2200"; else steps="50 300"; fi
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

mrbayes() {  # mrbayes <variant> <generations> <cores>; variant: default, double, default-mix, double-mix
  local dir=$scratch/mb-$1-$2 likelihood="" moves=""
  case $1 in double*) likelihood="set beagleprecision=double beaglethreads=no;" ;; esac
  case $1 in *-mix)
    moves='propset ExtSPR(Tau,V)$prob=0 ExtTBR(Tau,V)$prob=0 ParsSPR(Tau,V)$prob=0 Multiplier(V)$prob=0 Nodeslider(V)$prob=0;
  propset TLMultiplier(V)$prob=5 Multiplier(Alpha)$prob=2 NNI(Tau,V)$prob=3;' ;;
  esac
  rm -rf "$dir"
  mkdir -p "$dir"
  { mase_to_nexus "$scratch/study-0/$msa"
    cat <<NEXUS
begin mrbayes;
  set autoclose=yes nowarn=yes seed=1 swapseed=1;
  $likelihood
  prset aamodelpr=fixed(jones);
  lset rates=gamma ngammacat=4;
  mcmcp nruns=1 nchains=1 samplefreq=$freq printfreq=$freq;
  $moves
  showmoves;
  mcmc ngen=$2;
  quit;
end;
NEXUS
  } > "$dir/data.nex"
  (cd "$dir" && /usr/bin/time -v -o time.txt taskset -c "${3// /,}" mb data.nex < /dev/null > stdout.txt 2> stderr.txt)
}

variants="default double default-mix double-mix"
run_jobs "$cores" "mrbayes double $g2" "mrbayes double-mix $g2" "study $s2" "mrbayes double $g1" \
  "mrbayes double-mix $g1" "study $s1"
for v in default default-mix; do
  for g in "$g1" "$g2"; do mrbayes "$v" "$g" "$threadCores"; done
done

for s in "$s1" "$s2"; do
  done=$(chain_steps "$scratch/study-$s/stdout.txt")
  [ "$done" -eq "$s" ] || { echo "the study run of $s steps made $done" >&2; exit 1; }
  cmp -s "$scratch/study-0/$msa" "$scratch/study-$s/$msa" || { echo "the study run of $s steps simulated another alignment" >&2; exit 1; }
done
for v in $variants; do
  for g in "$g1" "$g2"; do
    out=$scratch/mb-$v-$g
    last=$(awk -F'\t' '$1 ~ /^[0-9]+$/ {n = $1} END {print n}' "$out/data.nex.p")
    [ "$last" = "$g" ] || { echo "the MrBayes run $v of $g generations ended at ${last:-no generation}" >&2; exit 1; }
    moveCount=$(grep -c 'Move        =' "$out/stdout.txt" || true)
    case $v in
      *-mix) want=3 ;;
      *) want=8 ;;
    esac
    [ "$moveCount" -eq "$want" ] || { echo "the MrBayes run $v of $g generations has $moveCount moves, not $want" >&2; exit 1; }
  done
done

perStep() {  # perStep <time-file-1> <time-file-2> <count-1> <count-2>
  awk -v a="$(seconds "$1")" -v b="$(seconds "$2")" -v m="$3" -v n="$4" \
    'BEGIN {printf "%.3f ms", (b - a) / (n - m) * 1000}'
}
patterns=$(awk '/unique site patterns/ {print $4; exit}' "$scratch/mb-double-$g1/stdout.txt")
echo "alignment: $taxa taxa x $columns columns ($patterns site patterns), cores $cores, MrBayes default on cores $threadCores"
printf '%-52s %16s %16s %12s\n' program "count 1" "count 2" "per step"
for v in $variants; do
  resource=$(awk '/Impl Name/ {sub(/.*: */, ""); print; exit}' "$scratch/mb-$v-$g1/stdout.txt")
  case $v in *-mix) mix=", study's moves" ;; *) mix="" ;; esac
  printf '%-52s %16s %16s %12s\n' "MrBayes generation ($resource$mix)" "$g1: $(seconds "$scratch/mb-$v-$g1/time.txt") s" \
    "$g2: $(seconds "$scratch/mb-$v-$g2/time.txt") s" \
    "$(perStep "$scratch/mb-$v-$g1/time.txt" "$scratch/mb-$v-$g2/time.txt" "$g1" "$g2")"
done
printf '%-52s %16s %16s %12s\n' "study burn-in step (-B N -I 0)" "$s1: $(seconds "$scratch/study-$s1/time.txt") s" \
  "$s2: $(seconds "$scratch/study-$s2/time.txt") s" "$(perStep "$scratch/study-$s1/time.txt" "$scratch/study-$s2/time.txt" "$s1" "$s2")"
