#!/usr/bin/env bash
# Side-by-side wall times of the rates program and two independent programs
# on two protein alignments: the bundled example (examples/lysozyme, 6 x 130)
# and a simulated 50-taxon x 1000-column alignment (bench/makeRatesAlignment.sh,
# INDELible, LG, seed 20261225; written once into the scratch folder).
#
# usage: bench/ratesTiming.sh [-c "cores"] [-d scratch-dir] [-r "runs-small runs-large"]
#                             [-g "gens-small gens-large"] [-p "parts"] [-a "alignments"]
#                             [-n "chain counts"] [path/to/vantrel-rates]
#
#   -c  cores for taskset (default "0 1 2 3"): one-thread runs use the first,
#       the four-thread run of vantrel-rates the first four
#   -d  scratch folder (default rates-timing)
#   -r  timed runs per command on the small and the large alignment (default "3 1")
#   -g  MrBayes generations on the small and the large alignment (default
#       "10000 40000"; see below)
#   -p  the parts to run, any of "rates iqtree mrbayes" (default: all three,
#       without rates when no vantrel-rates is named)
#   -a  the alignments, any of "lysozyme sim50" (default: both)
#   -n  the chain counts of vantrel-rates, any of "1 4" (default: both); n
#       chains run on n threads
#
# The programs and settings:
#   vantrel-rates  to convergence (its default stopping rule), 1 chain on 1
#                  thread and 4 chains on 4 threads; its command line is
#                  VANTREL_RATES_ARGS with {alignment}, {prefix}, {chains} and
#                  {threads} replaced (default below)
#   IQ-TREE 2      iqtree2 -s ALN -m LG+G16 -wsr -T 1 -seed 1, its tree search included
#   MrBayes 3.2    2 runs x 4 chains (Metropolis coupling), LG+G4, a fixed number
#                  of generations, sample every 10 (small) or 50 (large)
#                  generations, seed 1
# The MrBayes generations are the smallest of 5000, 10000, 20000, 40000, ...
# at which each of the two runs reaches an effective sample size of at least
# 200 for LnL after MrBayes's burn-in of 25 % (measured with bench/lnlEss.py
# on one long run): 10000 on the lysozyme alignment; on the 50-taxon one 40000
# is the largest count measured and falls short (ESS 24 and 35, see
# bench/README.md). The table shows the ESS of every timed configuration, so
# a shortfall is visible, and for vantrel-rates the outcome of its last run
# (the steps per chain to convergence, or the step limit). Times come from hyperfine (mean and standard
# deviation over the runs, one run: that run), every command pinned with
# taskset.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/timingHelpers.sh
source "$here/timingHelpers.sh"
root=$(cd "$here/.." && pwd)

cores="0 1 2 3" scratch=rates-timing runs="3 1" gens="10000 40000" parts="" alignments="lysozyme sim50" chainCounts="1 4"
while getopts "c:d:r:g:p:a:n:" flag; do
  case $flag in
    c) cores=$OPTARG ;;
    d) scratch=$OPTARG ;;
    r) runs=$OPTARG ;;
    g) gens=$OPTARG ;;
    p) parts=$OPTARG ;;
    a) alignments=$OPTARG ;;
    n) chainCounts=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || { echo "usage: $0 [-c cores] [-d scratch-dir] [-r runs] [-g gens] [-p parts] [-a alignments] [-n chain-counts] [path/to/vantrel-rates]" >&2; exit 2; }
for chains in $chainCounts; do
  case $chains in 1 | 4) ;; *) echo "$0: unknown chain count $chains (1 or 4)" >&2; exit 2 ;; esac
done
for alignment in $alignments; do
  case $alignment in lysozyme | sim50) ;; *) echo "$0: unknown alignment $alignment (lysozyme or sim50)" >&2; exit 2 ;; esac
done
rates=""
if [ $# -eq 1 ]; then
  rates=$(realpath "$1")
  [ -x "$rates" ] || { echo "$0: $1 is not an executable" >&2; exit 1; }
fi
[ -n "$parts" ] || parts="${rates:+rates }iqtree mrbayes"
case " $parts " in *" rates "*) [ -n "$rates" ] || { echo "$0: the part rates needs the path of vantrel-rates" >&2; exit 2; } ;; esac
for tool in hyperfine taskset; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool is not installed" >&2; exit 1; }
done
case " $parts " in *" iqtree "*) command -v iqtree2 >/dev/null 2>&1 || { echo "$0: iqtree2 is not installed (Debian package iqtree)" >&2; exit 1; } ;; esac
case " $parts " in *" mrbayes "*) command -v mb >/dev/null 2>&1 || { echo "$0: mb is not installed (Debian package mrbayes)" >&2; exit 1; } ;; esac
ratesArgs=${VANTREL_RATES_ARGS:-"-s {alignment} --prefix {prefix} --chains {chains} --threads {threads} --quiet"}

read -ra coreList <<< "$cores"
[ "${#coreList[@]}" -ge 4 ] || { echo "$0: -c needs at least four cores" >&2; exit 2; }
one=${coreList[0]}
four=$(IFS=,; echo "${coreList[*]:0:4}")
read -r runsSmall runsLarge <<< "$runs"
read -r gensSmall gensLarge <<< "$gens"

mkdir -p "$scratch"
scratch=$(realpath "$scratch")
cp "$root/examples/lysozyme/lysozyme.phy" "$scratch/lysozyme.phy"
case " $alignments " in *" sim50 "*) [ -s "$scratch/sim50.phy" ] || "$here/makeRatesAlignment.sh" "$scratch/sim50.phy" ;; esac

rows=()
# timed <label> <program> <configuration> <cores> <runs> <ess-command|-> <command>:
# times the command with hyperfine and adds a row to the table.
timed() {
  local label=$1 program=$2 configuration=$3 coresUsed=$4 count=$5 essCommand=$6 command=$7
  local json="$scratch/hyperfine-${#rows[@]}.json" time ess="-"
  hyperfine --runs "$count" --style basic --export-json "$json" "$command" >&2
  time=$(python3 - "$json" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))["results"][0]
sd = result["stddev"]
print("%.2f +- %.2f s (%d)" % (result["mean"], sd, len(result["times"])) if sd is not None
      else "%.2f s (1)" % result["mean"])
PY
)
  [ "$essCommand" = "-" ] || ess=$(eval "$essCommand")
  rows+=("$label|$program|$configuration|$coresUsed|$time|$ess")
}

sizes=()
for alignment in $alignments; do
  aln=$scratch/$alignment.phy
  if [ "$alignment" = lysozyme ]; then count=$runsSmall generations=$gensSmall freq=10; else count=$runsLarge generations=$gensLarge freq=50; fi
  size=$(awk 'NR == 1 { print $1 " x " $2; exit }' "$aln")

  case " $parts " in *" rates "*)
    for chains in $chainCounts; do
      if [ "$chains" -eq 1 ]; then pin=$one; else pin=$four; fi
      dir=$scratch/rates-$alignment-$chains
      args=${ratesArgs//\{alignment\}/$aln}
      args=${args//\{prefix\}/$dir/out}
      args=${args//\{chains\}/$chains}
      args=${args//\{threads\}/$chains}
      timed "$alignment" vantrel-rates "$chains chain(s), $chains thread(s), to convergence" "$pin" "$count" \
        "echo \"\$(python3 '$here/lnlEss.py' --column lnL --state state --burnin 0 '$dir'/out.chain*.log | sed 's/.*pooled=\([0-9]*\).*/\1 (pooled)/'), \$(awk '/^outcome:/ { sub(/^outcome: /, \"\"); sub(/ per chain.*/, \" per chain\"); print }' '$dir/out.log')\"" \
        "rm -rf '$dir' && mkdir -p '$dir' && taskset -c $pin '$rates' $args > '$dir.stdout' 2> '$dir.stderr'"
    done ;;
  esac

  case " $parts " in *" iqtree "*)
    dir=$scratch/iqtree-$alignment
    timed "$alignment" "IQ-TREE $(iqtree2 --version | awk '{print $4; exit}')" "LG+G16, tree search, -wsr, 1 thread" "$one" "$count" - \
      "rm -rf '$dir' && mkdir -p '$dir' && taskset -c $one iqtree2 -s '$aln' -m LG+G16 -wsr -T 1 -seed 1 -pre '$dir/iq' -quiet > '$dir.stdout' 2>&1"
    [ -s "$dir/iq.rate" ] || { echo "$0: IQ-TREE wrote no site rates on $alignment" >&2; exit 1; } ;;
  esac

  case " $parts " in *" mrbayes "*)
    dir=$scratch/mrbayes-$alignment
    mkdir -p "$dir"
    { phylip_to_nexus "$aln"
      cat <<NEXUS
begin mrbayes;
  set autoclose=yes nowarn=yes seed=1 swapseed=1;
  prset aamodelpr=fixed(lg);
  lset rates=gamma ngammacat=4;
  mcmc ngen=$generations nruns=2 nchains=4 samplefreq=$freq printfreq=1000 diagnfreq=5000;
  quit;
end;
NEXUS
    } > "$scratch/mrbayes-$alignment.nex"
    timed "$alignment" "MrBayes $(mb -v 2>/dev/null | awk '/^Version:/ {print $2; exit}')" \
      "2 runs x 4 chains, LG+G4, $generations generations" "$one" "$count" \
      "python3 '$here/lnlEss.py' '$dir'/data.nex.run1.p '$dir'/data.nex.run2.p | sed 's/.*min=\([0-9]*\).*/\1 (min run)/'" \
      "rm -rf '$dir' && mkdir -p '$dir' && cp '$scratch/mrbayes-$alignment.nex' '$dir/data.nex' && cd '$dir' && taskset -c $one mb data.nex < /dev/null > stdout.txt 2>&1"
    ;;
  esac
  sizes+=("$alignment: $size")
done

echo "machine: $(lscpu | awk -F: '/Model name/ {gsub(/^ +/, "", $2); print $2; exit}'), $(nproc) cores; pinned to cores $cores"
sizeList=$(IFS=';'; echo "${sizes[*]}")
echo "alignments: ${sizeList//;/; }"
printf '%-9s %-16s %-46s %-8s %-22s %s\n' alignment program configuration cores "wall time (runs)" "ESS of lnL"
for row in "${rows[@]}"; do
  IFS='|' read -r a p c k t e <<< "$row"
  printf '%-9s %-16s %-46s %-8s %-22s %s\n' "$a" "$p" "$c" "$k" "$t" "$e"
done
