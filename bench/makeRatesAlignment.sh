#!/usr/bin/env bash
# Writes the 50-taxon x 1000-column protein alignment of bench/ratesTiming.sh:
# INDELible (Debian package `indelible`) evolves it without insertions or
# deletions under LG with a continuous gamma of shape 0.8 along a random
# unrooted birth-death tree of 50 leaves (birth 2.4, death 1.0, sampling 0.25),
# scaled to a total length of 10 expected substitutions per site, seed
# 20261225. The leaves are renamed T1 ... T50 (INDELible numbers them).
#
# usage: bench/makeRatesAlignment.sh [-n taxa] [-l columns] output.phy [tree-output.nwk]
#
# The output is a sequential PHYLIP file ("50 1000", then name and sequence
# per line). The same INDELible version gives the same file from the seed.
# -n and -l give other sizes from the same settings and seed (100 x 10000 for
# the threads figures of bench/README.md).
set -euo pipefail
taxa=50
columns=1000
while getopts "n:l:" opt; do
  case "$opt" in
    n) taxa=$OPTARG ;;
    l) columns=$OPTARG ;;
    *) echo "usage: $0 [-n taxa] [-l columns] output.phy [tree-output.nwk]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then echo "usage: $0 [-n taxa] [-l columns] output.phy [tree-output.nwk]" >&2; exit 2; fi
command -v indelible >/dev/null 2>&1 || { echo "$0: indelible is not installed (Debian package indelible)" >&2; exit 1; }
out=$(realpath -m "$1")
treeOut=${2:+$(realpath -m "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/control.txt" <<CONTROL
[TYPE] AMINOACID 1
[SETTINGS]
  [randomseed] 20261225
[MODEL] lgGamma
  [submodel] 13
  [rates] 0 0.8 0
[TREE] t50
  [unrooted] $taxa 2.4 1.0 0.25 0.3
  [treelength] 10
[PARTITIONS] p [t50 lgGamma $columns]
[EVOLVE] p 1 sim50
CONTROL
(cd "$work" && indelible > indelible.out 2>&1) ||
  { echo "$0: indelible failed:" >&2; cat "$work/indelible.out" >&2; exit 1; }
awk 'NR == 1 { print $1, $2; next } NF == 2 { printf "T%-9s %s\n", $1, $2 }' \
  "$work/sim50_TRUE.phy" > "$out"
[ "$(awk 'NR > 1' "$out" | wc -l)" -eq "$taxa" ] || { echo "$0: unexpected INDELible output" >&2; exit 1; }
if [ -n "$treeOut" ]; then
  awk -F'\t' '$1 == "sim50" { print $NF }' "$work/trees.txt" | sed -E 's/([(,])([0-9]+):/\1T\2:/g' > "$treeOut"
fi
