#!/usr/bin/env bash
# Posterior means of alpha and of the tree length from vantrel-rates's
# sampler (posteriorChain, through bench_sampler) and from MrBayes 3.2 on the
# same protein alignment, model and priors: JTT, a discrete gamma of 4
# categories, every branch length exponential with mean 0.1, alpha
# exponential with mean 1, topologies uniform. Each program runs `runs`
# independent chains side by side (one core each); the means, summed ESS and
# Monte Carlo standard errors come from the same estimator
# (effectiveSampleSize), and the script prints the difference in units of
# the combined error.
#
# usage: bench/samplerVsMrBayes.sh [-r runs] [-g generations] [-s steps] [-b burn-in steps]
#                                  [-t thinning] [-i interchanges] [-d scratch-dir]
#                                  path/to/bench_sampler alignment.phy start.tree
#
#   -g  MrBayes generations per run (default 400000; sampled every 100, the
#       first quarter discarded)
#   -s  sampler steps per chain after its burn-in (default 400000), -b its
#       burn-in (default 20000), -t its thinning (default 20), -i random
#       interchanges of the starting tree (default 0)
#   -r  runs of each program (default 2)
#
# MrBayes reads the alignment as NEXUS with
#   set autoclose=yes nowarn=yes seed=<run> swapseed=<run>;
#   prset aamodelpr=fixed(jones) brlenspr=unconstrained:exponential(10) shapepr=exponential(1);
#   lset rates=gamma ngammacat=4;
#   mcmc ngen=<g> nruns=1 nchains=1 samplefreq=100 printfreq=10000;
# and starts from its own random tree.
set -euo pipefail
runs=2 gens=400000 steps=400000 burn=20000 thin=20 inter=0 scratch=sampler-vs-mrbayes
while getopts "r:g:s:b:t:i:d:" flag; do
  case $flag in
    r) runs=$OPTARG ;;
    g) gens=$OPTARG ;;
    s) steps=$OPTARG ;;
    b) burn=$OPTARG ;;
    t) thin=$OPTARG ;;
    i) inter=$OPTARG ;;
    d) scratch=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 3 ] || { echo "usage: $0 [options] path/to/bench_sampler alignment.phy start.tree" >&2; exit 2; }
program=$(realpath "$1") alignment=$(realpath "$2") start=$(realpath "$3")
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

# PHYLIP (sequential, names then residues on one line) to a NEXUS data block.
awk 'NR == 1 { n = $1; l = $2; next }
     NF >= 2 { name[++k] = $1; seq[k] = $2; for (i = 3; i <= NF; i++) seq[k] = seq[k] $i }
     END {
       print "#NEXUS"; print "begin data;"
       printf "  dimensions ntax=%d nchar=%d;\n", n, l
       print "  format datatype=protein gap=- missing=?;"; print "  matrix"
       for (i = 1; i <= k; i++) printf "  %s %s\n", name[i], seq[i]
       print "  ;"; print "end;"
     }' "$alignment" > "$scratch/data.nex"

for run in $(seq 1 "$runs"); do
  dir=$scratch/mb-$run
  mkdir -p "$dir"
  { cat "$scratch/data.nex"
    cat <<NEXUS
begin mrbayes;
  set autoclose=yes nowarn=yes seed=$run swapseed=$run;
  prset aamodelpr=fixed(jones) brlenspr=unconstrained:exponential(10) shapepr=exponential(1);
  lset rates=gamma ngammacat=4;
  mcmc ngen=$gens nruns=1 nchains=1 samplefreq=100 printfreq=10000 diagnfreq=10000;
  quit;
end;
NEXUS
  } > "$dir/run.nex"
  (cd "$dir" && /usr/bin/time -f %e -o time.txt mb run.nex < /dev/null > stdout.txt 2>&1) &
done
(/usr/bin/time -f %e -o "$scratch/sampler-time.txt" \
   "$program" run "$alignment" "$start" "$burn" "$steps" "$thin" 1 "$runs" "$inter" > "$scratch/sampler.txt") &
wait

"$program" summarize 0.25 "$scratch"/mb-*/run.nex.p > "$scratch/mrbayes.txt"
echo "MrBayes ($runs runs of $gens generations, $(cat "$scratch"/mb-*/time.txt | tr '\n' ' ')s):"
cat "$scratch/mrbayes.txt"
echo "sampler ($runs chains of $burn + $steps steps, $(cat "$scratch/sampler-time.txt") s):"
cat "$scratch/sampler.txt"
for what in alpha "tree length"; do
  awk -v what="$what" '
    FNR == 1 { file++ }
    index($0, what " ") == 1 { mean[file] = $(NF - 4); mcse[file] = $NF }
    END {
      d = mean[2] - mean[1]; e = sqrt(mcse[1] ^ 2 + mcse[2] ^ 2)
      printf "%-12s MrBayes %.4f  sampler %.4f  difference %.4f = %.2f combined MCSE\n", what, mean[1], mean[2], d, d / e
    }' "$scratch/mrbayes.txt" "$scratch/sampler.txt"
done
