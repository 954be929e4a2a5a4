#!/usr/bin/env bash
# Reference posteriors of the models with parameters from MrBayes 3.2, under
# the priors vantrel-rates uses, and the comparison of vantrel-rates's
# posteriors with them.
#
# usage: bench/modelsVsMrBayes.sh mrbayes [-g generations] [-r runs] [-d scratch-dir]
#        bench/modelsVsMrBayes.sh compare [-r runs] [-d scratch-dir] [-s steps] path/to/vantrel-rates
#
# -c limits either to some cases (comma-separated; default all five).
#
# The cases (every one with a discrete gamma of 4 categories, alpha
# exponential with mean 1, all unrooted topologies equally likely):
#   gtr       primate mitochondrial DNA (12 x 898), GTR: frequencies and
#             exchangeabilities flat Dirichlet, branch lengths exponential
#             with mean 0.1
#   hky       the same data under HKY: kappa/(1 + kappa) uniform, frequencies
#             flat Dirichlet
#   mixed     lysozyme c (6 x 130 amino acids), the matrix drawn with equal
#             prior probabilities among MrBayes's ten fixed matrices
#   gammadir  lysozyme under JTT, tree length gamma(1, 0.1) and relative
#             branch lengths flat Dirichlet
#   spread    the mixed prior on a short alignment simulated under JTT
#             (tests/data/simulation/sim8_jtt40.phy, 8 x 40), on which
#             several matrices share the posterior
#
# `mrbayes` runs MrBayes (`mb`; nruns=1 nchains=1 per run, `runs` runs with
# seeds 1..runs side by side, sampled every generations/10000; 8 000 000
# generations for gtr, 5 000 000 for spread, 2 000 000 for the others,
# unless -g) and writes
# SCRATCH/CASE.mrbayes.tsv: each parameter's mean, sd, MCSE (batch means),
# ESS, runs and samples per run, from bench/traceSummary.py with the first
# quarter discarded. The MrBayes command blocks are written beside the runs
# (SCRATCH/CASE/mb-RUN/run.nex). bench/modelsVsMrBayes.tsv holds these
# files of the recorded runs, each line led by its case.
#
# `compare` runs vantrel-rates on the same data, model and priors (`runs`
# chains, 4 gamma categories, `--steps` fixed, no screen) and prints, for
# every parameter, both means and their difference in units of the combined
# MCSE. For `mixed` only the six matrices both programs offer are compared:
# vantrel-rates averages over them alone (-m mixed:Poisson,JTT,Dayhoff,
# mtREV24,WAG,cpREV45), and MrBayes's probabilities are renormalised over
# them (with equal prior probabilities the ratio of two matrices' posterior
# probabilities does not depend on the others in the set). For `spread`,
# where MrBayes's other four matrices hold some of the mass, its TL and
# alpha are also taken among its samples of the six: those samples are
# draws of the posterior under the prior restricted to the six.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/timingHelpers.sh
source "$here/timingHelpers.sh"
top=$(cd "$here/.." && pwd)
what=${1:-}
shift || true
gens= runs=2 scratch=models-vs-mrbayes steps=200000
cases="gtr hky mixed gammadir spread"
while getopts "g:r:d:s:c:" flag; do
  case $flag in
    g) gens=$OPTARG ;;
    r) runs=$OPTARG ;;
    d) scratch=$OPTARG ;;
    s) steps=$OPTARG ;;
    c) cases=${OPTARG//,/ } ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

primates=$top/tests/data/trees/primates_mrbayes_input.nex
lysozyme=$top/examples/lysozyme/lysozyme.phy
spread=$top/tests/data/simulation/sim8_jtt40.phy

# The data blocks MrBayes reads.
sed -n '/begin data/,/end;/p' "$primates" | sed '1i #NEXUS' > "$scratch/primates.nex"
phylip_to_nexus "$lysozyme" > "$scratch/lysozyme.nex"
phylip_to_nexus "$spread" > "$scratch/spread.nex"

data_of() { case $1 in gtr | hky) echo primates ;; spread) echo spread ;; *) echo lysozyme ;; esac; }
commands_of() {
  case $1 in
    gtr) echo "lset nst=6 rates=gamma ngammacat=4;
  prset statefreqpr=dirichlet(1,1,1,1) revmatpr=dirichlet(1,1,1,1,1,1) brlenspr=unconstrained:exp(10) shapepr=exp(1);" ;;
    hky) echo "lset nst=2 rates=gamma ngammacat=4;
  prset statefreqpr=dirichlet(1,1,1,1) tratiopr=beta(1,1) brlenspr=unconstrained:exp(10) shapepr=exp(1);" ;;
    mixed | spread) echo "lset rates=gamma ngammacat=4;
  prset aamodelpr=mixed brlenspr=unconstrained:exp(10) shapepr=exp(1);" ;;
    gammadir) echo "lset rates=gamma ngammacat=4;
  prset aamodelpr=fixed(jones) brlenspr=unconstrained:gammadir(1,0.1,1,1) shapepr=exp(1);" ;;
  esac
}
columns_of() {
  case $1 in
    gtr) echo "TL,alpha,pi(A),pi(C),pi(G),pi(T),r(A<->C),r(A<->G),r(A<->T),r(C<->G),r(C<->T),r(G<->T)" ;;
    hky) echo "TL,alpha,kappa,pi(A),pi(C),pi(G),pi(T)" ;;
    mixed) echo "TL,alpha" ;;
    gammadir) echo "TL,alpha" ;;
    spread) echo "TL,alpha" ;;
  esac
}
# MrBayes's indices of the matrices of its mixed prior, and our names of the
# six both programs have.
mixed_indices="0 1 2 3 5 7"
mixed_names="Poisson JTT Dayhoff mtREV24 WAG cpREV45"

case $what in
  mrbayes)
    for c in $cases; do
      g=${gens:-$(case $c in gtr) echo 8000000 ;; spread) echo 5000000 ;; *) echo 2000000 ;; esac)}
      freq=$((g / 10000))
      for run in $(seq 1 "$runs"); do
        dir=$scratch/$c/mb-$run
        mkdir -p "$dir"
        cp "$scratch/$(data_of "$c").nex" "$dir/data.nex"
        cat > "$dir/run.nex" <<NEXUS
#NEXUS
execute data.nex;
begin mrbayes;
  set autoclose=yes nowarn=yes seed=$run swapseed=$run;
  $(commands_of "$c")
  mcmc ngen=$g nruns=1 nchains=1 samplefreq=$freq printfreq=100000 diagnfreq=100000;
  quit;
end;
NEXUS
        (cd "$dir" && /usr/bin/time -f %e -o time.txt mb run.nex < /dev/null > stdout.txt 2>&1) &
      done
      wait
      traces=$(ls "$scratch/$c"/mb-*/data.nex.p)
      columns=$(columns_of "$c")
      among=$(echo $mixed_indices | tr ' ' /)
      if [ "$c" = mixed ]; then
        for i in $mixed_indices; do columns="$columns,aamodel=$i,aamodel=$i@$among"; done
      fi
      if [ "$c" = spread ]; then
        # TL and alpha among the samples of the six shared matrices, and
        # the probabilities of all ten.
        columns="TL|aamodel=$among,alpha|aamodel=$among"
        for i in $(seq 0 9); do columns="$columns,aamodel=$i"; done
        for i in $mixed_indices; do columns="$columns,aamodel=$i@$among"; done
      fi
      # shellcheck disable=SC2086
      python3 "$here/traceSummary.py" 0.25 "$columns" $traces > "$scratch/$c.mrbayes.tsv"
      echo "== $c (MrBayes, $runs runs of $g generations, $(cat "$scratch/$c"/mb-*/time.txt | tr '\n' ' ')s)"
      cat "$scratch/$c.mrbayes.tsv"
    done
    ;;
  compare)
    [ $# -eq 1 ] || { echo "usage: $0 compare [options] path/to/vantrel-rates" >&2; exit 2; }
    program=$(realpath "$1")
    for c in $cases; do
      # The scratch folder's MrBayes summaries, else the recorded ones.
      if [ ! -s "$scratch/$c.mrbayes.tsv" ]; then
        awk -F '\t' -v c="$c" '$1 == c { sub(/^[^\t]*\t/, ""); print }' "$here/modelsVsMrBayes.tsv" > "$scratch/$c.mrbayes.tsv"
      fi
      case $c in
        gtr) options="-s $primates -m GTR --branch-prior exp:0.1" ;;
        hky) options="-s $primates -m HKY --branch-prior exp:0.1" ;;
        mixed) options="-s $lysozyme -m mixed:$(echo $mixed_names | tr ' ' ,) --branch-prior exp:0.1" ;;
        spread) options="-s $spread -m mixed:$(echo $mixed_names | tr ' ' ,) --branch-prior exp:0.1" ;;
        gammadir) options="-s $lysozyme -m JTT --branch-prior gammadir:1,0.1,1,1" ;;
      esac
      mkdir -p "$scratch/$c/ours"
      # shellcheck disable=SC2086
      /usr/bin/time -f %e -o "$scratch/$c/ours/time.txt" "$program" $options --categories 4 --screen-categories 0 \
        --chains "$runs" --threads "$runs" --seed 1 --burnin 20000 --steps "$steps" --thin 20 \
        --prefix "$scratch/$c/ours/P" --redo -q > /dev/null
      columns=$(columns_of "$c")
      cp "$scratch/$c.mrbayes.tsv" "$scratch/$c.mrbayes-compared.tsv"
      if [ "$c" = mixed ] || [ "$c" = spread ]; then
        among=$(echo $mixed_indices | tr ' ' /)
        { grep -v '^aamodel' "$scratch/$c.mrbayes.tsv"
          for i in $mixed_indices; do grep "^aamodel=$i@" "$scratch/$c.mrbayes.tsv"; done; } > "$scratch/$c.mrbayes-compared.tsv"
        for n in $mixed_names; do columns="$columns,model=$n"; done
      fi
      # shellcheck disable=SC2046
      python3 "$here/traceSummary.py" 0 "$columns" $(ls "$scratch/$c/ours"/P.chain*.log) > "$scratch/$c.ours.tsv"
      echo "== $c (vantrel-rates: $runs chains of 20000 + $steps steps, $(cat "$scratch/$c/ours/time.txt") s)"
      paste "$scratch/$c.mrbayes-compared.tsv" "$scratch/$c.ours.tsv" | awk -F '\t' '
        { d = $9 - $2; e = sqrt($4 ^ 2 + $11 ^ 2)
          printf "%-12s MrBayes %.5g (MCSE %.2g, ESS %d)  vantrel-rates %.5g (MCSE %.2g, ESS %d)  %+.2f combined MCSE\n",
                 $8, $2, $4, $5, $9, $11, $12, (e > 0 ? d / e : 0) }'
    done
    ;;
  *)
    echo "usage: $0 mrbayes|compare [options]" >&2
    exit 2
    ;;
esac
