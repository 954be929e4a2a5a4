#!/usr/bin/env bash
# Runs seeded, short runs of vantrel-rates and vantrel-study and prints one
# line per result:
#   case <TAB> file <TAB> sha256 of the file without what varies between runs
# for every result file, then the run's standard output, standard error and
# exit status. What varies and is left out: vantrel-rates' P.log (time
# stamps, command line, timings, memory peak) and the line of its standard
# output that gives the sampling time, and the wall_seconds column of
# vantrel-study's summary.tsv. appsDigests.txt holds these lines as the
# programs wrote them; the suite compares a fresh run with it, so a change to
# any byte of these results shows up. To record them anew (with a reason):
#   tests/golden/appsRuns.sh build/release/src/control/vantrel-rates \
#     build/release/src/apps/study/vantrel-study > tests/golden/appsDigests.txt
#
# Usage: appsRuns.sh VANTREL-RATES VANTREL-STUDY [WORKDIR] [CASE ...]
# WORKDIR defaults to a fresh temporary folder (removed afterwards); without
# CASE names every case runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
rates=$(absolute "$1")
study=$(absolute "$2")
shift 2
caseNames() { printf '%s\n' ratesProtein ratesDna ratesStoppingRule ratesBurninFraction studySound studySpecified studyRandomTree; }

workdir=""
cleanup=""
if [ $# -gt 0 ] && ! grep -qx -- "$1" <<<"$(caseNames)"; then
  workdir=$1
  shift
  mkdir -p "$workdir"
else
  workdir=$(mktemp -d)
  cleanup=$workdir
fi
trap '[ -n "$cleanup" ] && rm -rf "$cleanup"' EXIT

# The program and its arguments of each case, run in the case's folder,
# which holds copies of the bundled examples.
commandOf() {
  case $1 in
    ratesProtein) echo "$rates -s lysozyme.phy --branch-prior exp:0.1 --start nj --seed 7 --chains 2 --threads 2 --burnin 500 --steps 1000 --burnin-fraction 0 --prefix out/p -q" ;;
    ratesDna) echo "$rates -s dna12.fasta -m JC --branch-prior exp:0.1 --start nj --seed 3 --chains 2 --threads 3 --burnin 300 --steps 600 --thin 5 --burnin-fraction 0 --prefix out/d -q" ;;
    ratesStoppingRule) echo "$rates -s protein6.nex --branch-prior exp:0.1 --start nj -m WAG --categories 8 --seed 11 --chains 3 --threads 2 --burnin 1000 --max-steps 6000 --burnin-fraction 0 --prefix out/s -q" ;;
    ratesBurninFraction) echo "$rates -s lysozyme.phy --branch-prior exp:0.1 --seed 5 --chains 3 --threads 2 --burnin 1000 --max-steps 20000 --tree-thin 3 --prefix out/f -q" ;;
    studySound) echo "$study --tree modelTree.txt --alpha 0.5 --positions 120 --seed 3 --replicate 1 --mcmc sound --burnin 300 --steps 600 --chains 2 --threads 2 --out out" ;;
    studySpecified) echo "$study --tree tree12.txt --alpha 2 --positions 80 --model WAG --sim-categories 4 --seed 5 --mcmc specified --burnin 200 --steps 400 --chains 2 --out out" ;;
    studyRandomTree) echo "$study --random-tree 8 --tree-length 2 --alpha 1 --positions 60 --model JTT --sim-model WAG --seed 9 --replicate 2 --mcmc specified --burnin 200 --steps 300 --chains 2 --out out" ;;
  esac
}

digestOf() {
  local file=$1
  case $file in
    */summary.tsv) awk -F'\t' -v OFS='\t' '{ $NF = ""; print }' "$file" | sha256sum | cut -d' ' -f1 ;;
    *) sha256sum < "$file" | cut -d' ' -f1 ;;
  esac
}

runCase() {
  local name=$1
  local dir=$workdir/$name
  rm -rf "$dir"
  mkdir -p "$dir/out"
  cp "$top/examples/lysozyme/lysozyme.phy" "$top/examples/batch/dna12.fasta" "$top/examples/batch/protein6.nex" \
    "$top/examples/modelTree.txt" "$top/examples/tree12.txt" "$dir/"
  local status=0
  # shellcheck disable=SC2046
  (cd "$dir" && $(commandOf "$name") < /dev/null > ../"$name".stdout 2> ../"$name".stderr) || status=$?
  (cd "$dir/out" && find . -type f | LC_ALL=C sort) | while read -r file; do
    case $file in ./*.log) case $file in ./*.chain*.log) ;; *) continue ;; esac ;; esac
    printf '%s\t%s\t%s\n' "$name" "${file#./}" "$(digestOf "$dir/out/$file")"
  done
  printf '%s\t%s\t%s\n' "$name" "(standard output)" \
    "$(grep -v -e '^sampling took ' "$workdir/$name.stdout" | sha256sum | cut -d' ' -f1)"
  printf '%s\t%s\t%s\n' "$name" "(standard error)" "$(sha256sum < "$workdir/$name.stderr" | cut -d' ' -f1)"
  printf '%s\t%s\t%s\n' "$name" "(exit status)" "$status"
}

if [ $# -eq 0 ]; then
  mapfile -t cases < <(caseNames)
else
  cases=("$@")
fi
for name in "${cases[@]}"; do
  grep -qx -- "$name" <<<"$(caseNames)" || { echo "unknown case: $name" >&2; exit 2; }
  runCase "$name"
done
