#!/usr/bin/env bash
# Runs seeded studies of the vantrel program and prints one line per result:
#   case <TAB> file <TAB> sha256 of the file without its time-stamp lines
# for every file the run leaves in its folder, then its standard output,
# standard error and exit status. vantrelDigests.txt holds these lines as the
# program wrote them; the suite compares a fresh run with it, so any change to
# a byte of a successful run shows up. To record them anew (with a reason):
#   tests/golden/vantrelRuns.sh build/release/src/control/vantrel > tests/golden/vantrelDigests.txt
#
# Usage: vantrelRuns.sh VANTREL [WORKDIR] [CASE ...]
# WORKDIR defaults to a fresh temporary folder (removed afterwards); without
# CASE names every case runs. VANTREL_ENGINE in the environment reaches the
# program unchanged.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
caseNames() { printf '%s\n' default threeChains wagPhylip nucMolphy shortChains; }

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

# The arguments of each case (after -t modelTree.txt), and the fixture it
# copies into its folder.
argumentsOf() {
  local study=Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt
  case $1 in
    default) echo "-s $study" ;;
    threeChains) echo "-s $study -n 3 -b 400 -i 1500 -c 50 -e 5 -k 8" ;;
    wagPhylip) echo "-s example6.phy -q p -m w -a Zebrafish -b 300 -i 800 -c 60 -k 6" ;;
    nucMolphy) echo "-s jc6.molphy -Q mo -M n -b 300 -i 800 -e 4 -k 4" ;;
    shortChains) echo "-s $study -n 2 -b 120 -i 200 -c 40 -k 4" ;;
  esac
}

# A file's bytes without the lines that carry the time of the run.
digest() {
  grep -v -e '^# the date is ' -e '^# created on ' "$1" | sha256sum | cut -d' ' -f1
}

runCase() {
  local name=$1
  local dir=$workdir/$name
  rm -rf "$dir"
  mkdir -p "$dir/Runs" "$dir/Rates"
  cp "$top/examples/Rates/500_SH2_34_forSimulationBayes.txt" "$dir/Rates/"
  cp "$top/examples/modelTree.txt" "$dir/"
  cp "$top/tests/data/control/example6.phy" "$top/tests/data/control/jc6.molphy" "$dir/"
  local status=0
  # shellcheck disable=SC2046
  (cd "$dir" && "$program" -t modelTree.txt $(argumentsOf "$name") < /dev/null > ../"$name".stdout 2> ../"$name".stderr) ||
    status=$?
  (cd "$dir" && find . -type f | LC_ALL=C sort) | while read -r file; do
    case $file in ./example6.phy | ./jc6.molphy | ./modelTree.txt | ./Rates/*) continue ;; esac
    printf '%s\t%s\t%s\n' "$name" "${file#./}" "$(digest "$dir/$file")"
  done
  printf '%s\t%s\t%s\n' "$name" "(standard output)" "$(digest "$workdir/$name.stdout")"
  printf '%s\t%s\t%s\n' "$name" "(standard error)" "$(digest "$workdir/$name.stderr")"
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
