#!/usr/bin/env bash
# peersToConvergence.sh [-d dir] [-c cores] [-g generations] [-f samplefreq]
#   [-s seeds] [-w minutes] [-p parts] [-x rates-options] alignment
#   [path/to/vantrel-rates]
#
# MrBayes 3.2.7, IQ-TREE 2 and vantrel-rates on one alignment, on the same
# cores, judged by one rule: the first generation (or step) G at which the
# samples up to G, their first 25 % left out, give PSRF <= 1.01 and ESS >= 200
# (summed over the chains) for lnL, alpha, the tree length and the model's
# parameters, computed by bench/convergenceCriteria.py with vantrel-rates'
# own estimators (Geyer's initial monotone sequence, Gelman and Rubin's PSRF
# with the degrees-of-freedom correction). The wall time to G comes from the
# time stamps of the program's progress.
#
# alignment: ovomucoids (MrBayes's avian_ovomucoids.nex, 89 x 88 protein,
# LG), sceloporus (MrBayes's sceloporus.nex, 123 x 1606 DNA, GTR; every
# column, without the exclusions of the file's own MrBayes block) or lysozyme
# (examples/lysozyme, 6 x 130 protein, mtREV24). Each runs under the model
# and priors of vantrel-rates' default run on it (16 gamma categories, the
# branch lengths gammadir(1,0.1,1,1), alpha exponential of mean 1, flat
# Dirichlet priors of GTR's frequencies and exchangeabilities).
#
# parts (-p, default "mrbayes iqtree vantrel"):
#   mrbayes  MrBayes's MPI build (Debian package mrbayes-mpi) with its default
#            moves and heating, nruns=2 nchains=4, as `mpirun -np 4` (two
#            chains per process) pinned to the cores with taskset, for -g
#            generations (sampled every -f) or until -w minutes have passed,
#            whichever comes first; its standard output is time-stamped line
#            by line (SCRATCH/mrbayes/stdout.txt), and the last generation of
#            run 1's .p file is recorded every 5 s (SCRATCH/mrbayes/progress.txt).
#            It is stopped early once the criteria hold (checked every
#            minute), unless -k is given.
#   iqtree   iqtree2 -m MODEL+G16 -wsr -nt N (tree search, empirical Bayes
#            site rates; mtREV24 is IQ-TREE's mtREV), pinned to the same
#            cores.
#   vantrel  vantrel-rates with its defaults, --threads N, for each seed of
#            -s (default "1 2"), pinned to the same cores, each to its
#            stopping rule or its default --max-steps; the progress lines
#            are time-stamped, so the wall time to G is that of the chains'
#            step G from the program's start.
#   report   the criteria on what is there: one line per program and seed
#            (first G, wall time to G, the figures at G, MrBayes's ASDSF at
#            the first diagnostic at or after G).
#
# Defaults: -d scratch/peers-ALIGNMENT, -c "7-10", -g 20000000, -f 100,
# -w 90. The programs on each core set should run while the machine's other
# cores carry the same kind of load (run two alignments side by side on two
# core sets, or one program beside another) and the table states it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/timingHelpers.sh
source "$here/timingHelpers.sh"
root=$(cd "$here/.." && pwd)
scratch= cores=7-10 generations=20000000 freq=100 seeds="1 2" minutes=90
parts="mrbayes iqtree vantrel" ratesOptions= keepGoing=0
while getopts "d:c:g:f:s:w:p:x:k" opt; do
  case $opt in
    d) scratch=$OPTARG ;;
    c) cores=$OPTARG ;;
    g) generations=$OPTARG ;;
    f) freq=$OPTARG ;;
    s) seeds=$OPTARG ;;
    w) minutes=$OPTARG ;;
    p) parts=$OPTARG ;;
    x) ratesOptions=$OPTARG ;;
    k) keepGoing=1 ;;
    *) sed -n '2,4p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,4p' "$0" >&2; exit 2; }
name=$1
rates=${2:-$root/build/release/src/control/vantrel-rates}
examples=/usr/share/doc/mrbayes/examples
case $name in
  ovomucoids) aln=$examples/avian_ovomucoids.nex model=LG mbModel="prset aamodelpr=fixed(lg);" ;;
  sceloporus) aln=$examples/sceloporus.nex model=GTR
    mbModel="lset nst=6; prset statefreqpr=dirichlet(1,1,1,1) revmatpr=dirichlet(1,1,1,1,1,1);" ;;
  lysozyme) aln=$root/examples/lysozyme/lysozyme.phy model=mtREV24 iqModel=mtREV mbModel="prset aamodelpr=fixed(mtrev);" ;;
  *) echo "$0: unknown alignment '$name' (ovomucoids, sceloporus or lysozyme)" >&2; exit 2 ;;
esac
iqModel=${iqModel:-$model}
[ -r "$aln" ] || { echo "$0: cannot read $aln" >&2; exit 1; }
scratch=${scratch:-scratch/peers-$name}
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
threads=$(taskset -c "$cores" nproc)
# Debian's python3 carries numpy (python3-numpy); another python3 first on
# PATH may not.
python=python3
python3 -c 'import numpy' 2>/dev/null || python=/usr/bin/python3
criteria="$python $here/convergenceCriteria.py"

# The data block of the alignment as NEXUS, without any other block.
data_block() {
  case $aln in
    *.nex) awk 'BEGIN { keep = 1 } /^[ \t]*[Bb][Ee][Gg][Ii][Nn][ \t]+[Mm][Rr][Bb][Aa][Yy][Ee][Ss]/ { keep = 0 }
                keep { print } /^[ \t]*[Ee][Nn][Dd][ \t]*;/ { keep = 1 }' "$aln" ;;
    *) phylip_to_nexus "$aln" ;;
  esac
}

# Prefixes every line of standard input with the time in seconds since the
# epoch, flushed line by line; a carriage return (a progress line rewritten
# on a terminal) ends a line too. Read unbuffered, so that the time is that
# of the line's arrival.
stamp() {
  perl -MTime::HiRes=time -e '$| = 1; my $buffer = "";
    while (sysread(STDIN, my $chunk, 65536)) {
      $buffer .= $chunk;
      while ($buffer =~ s/^([^\r\n]*)[\r\n]//) { printf "%.3f %s\n", time, $1 if length $1 }
    }
    printf "%.3f %s\n", time, $buffer if length $buffer'
}

case " $parts " in *" mrbayes "*)
  [ -x /usr/lib/mrbayes-mpi/mb-mpi ] || { echo "$0: mb-mpi is not installed (Debian package mrbayes-mpi)" >&2; exit 1; }
  dir=$scratch/mrbayes
  rm -rf "$dir" && mkdir -p "$dir"
  { data_block
    cat <<NEXUS
begin mrbayes;
  set autoclose=yes nowarn=yes seed=1 swapseed=1;
  lset rates=gamma ngammacat=16;
  $mbModel
  prset brlenspr=unconstrained:gammadir(1,0.1,1,1) shapepr=exponential(1.0);
  mcmc ngen=$generations nruns=2 nchains=4 samplefreq=$freq printfreq=1000 diagnfreq=1000
       relburnin=yes burninfrac=0.25 checkpoint=no;
  quit;
end;
NEXUS
  } > "$dir/data.nex"
  echo "MrBayes on $name: cores $cores, $generations generations at most, $minutes min at most"
  date +%s.%N > "$dir/start.txt"
  (cd "$dir" && OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 exec taskset -c "$cores" mpirun --allow-run-as-root --bind-to none -np 4 /usr/lib/mrbayes-mpi/mb-mpi data.nex \
      < /dev/null > >(stamp > stdout.txt) 2>&1) &
  job=$!
  deadline=$(( $(date +%s) + 60 * minutes )) next=$(( $(date +%s) + 60 ))
  while kill -0 "$job" 2>/dev/null; do
    sleep 5
    [ -s "$dir/data.nex.run1.p" ] &&
      printf '%s %s\n' "$(date +%s.%N)" "$(tail -n 2 "$dir/data.nex.run1.p" | awk 'NF > 2 && $1 ~ /^[0-9]+$/ { g = $1 } END { print g + 0 }')" \
        >> "$dir/progress.txt"
    now=$(date +%s)
    stop=0
    [ "$now" -ge "$deadline" ] && stop=1
    if [ "$keepGoing" = 0 ] && [ "$now" -ge "$next" ] && [ -s "$dir/data.nex.run2.p" ]; then
      next=$(( now + 60 ))
      $criteria --quiet mrbayes "$dir" > /dev/null 2>&1 && stop=1
    fi
    # mpirun passes SIGTERM on to its processes.
    [ "$stop" = 1 ] && { kill -TERM "$job" 2>/dev/null || true; break; }
  done
  wait "$job" 2>/dev/null || true
  date +%s.%N > "$dir/end.txt" ;;
esac

case " $parts " in *" iqtree "*)
  dir=$scratch/iqtree
  rm -rf "$dir" && mkdir -p "$dir"
  echo "IQ-TREE on $name: $iqModel+G16 -wsr, cores $cores"
  /usr/bin/time -v -o "$dir/time.txt" taskset -c "$cores" iqtree2 -s "$aln" -m "$iqModel+G16" -wsr -nt "$threads" \
    -seed 1 -pre "$dir/iq" -quiet > "$dir/stdout.txt" 2>&1
  [ -s "$dir/iq.rate" ] || { echo "$0: IQ-TREE wrote no site rates on $name" >&2; exit 1; } ;;
esac

case " $parts " in *" vantrel "*)
  for seed in $seeds; do
    dir=$scratch/vantrel-$seed
    rm -rf "$dir" && mkdir -p "$dir"
    echo "vantrel-rates on $name: seed $seed, --threads $threads, cores $cores"
    modelOption=
    [ "$name" = lysozyme ] && modelOption="-m $model"
    # A pseudo-terminal, so that the progress line is rewritten as the run
    # goes; every rewrite is time-stamped.
    # shellcheck disable=SC2086
    ( cd "$dir" && date +%s.%N > start.txt &&
      /usr/bin/time -v -o time.txt script -qefc "taskset -c $cores '$rates' -s '$aln' $modelOption --threads $threads --seed $seed --prefix out $ratesOptions" /dev/null \
        < /dev/null 2>&1 | stamp > progress.txt
      date +%s.%N > end.txt ) || true
  done ;;
esac

case " $parts " in *" report "*)
  $criteria report "$scratch" ;;
esac
