# shellcheck shell=bash
# Helpers sourced by the timing scripts of bench/: a study's working folder,
# random model trees, step and sample counts, /usr/bin/time figures, and the
# comparison of two runs' files.

# study_dir <dir> <tree-file>: an empty working folder with the layout the
# study needs (Runs/, Rates/ with the rates-distribution file) and the model
# tree as modelTree.txt.
study_dir() {
  local dir=$1 treeFile=$2 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  rm -rf "$dir"
  mkdir -p "$dir/Runs" "$dir/Rates"
  cp "$here/examples/Rates/500_SH2_34_forSimulationBayes.txt" "$dir/Rates/"
  cp "$treeFile" "$dir/modelTree.txt"
}

# random_tree <taxa> <seed>: an unrooted binary tree of leaves T1 ... Tn in
# Newick form, written like examples/modelTree.txt (three subtrees at the
# top). Leaves join in order, each on a uniformly chosen branch of the tree
# so far; leaf branches get lengths uniform in [0.05, 0.3), inner branches
# uniform in [0.01, 0.1). Only random.random() is used, whose stream is the
# same in every Python 3.
random_tree() {
  python3 - "$1" "$2" <<'PY'
import random, sys
n, seed = int(sys.argv[1]), int(sys.argv[2])
if n < 3:
    sys.exit("a tree needs at least 3 taxa")
rng = random.Random(seed)
children = {0: [1, 2, 3]}          # node 0 is the root; leaves are 1 ... n
parent = {1: 0, 2: 0, 3: 0}
nextInner = n + 1
for leaf in range(4, n + 1):
    below = sorted(parent)         # every node with a branch above it
    x = below[int(rng.random() * len(below))]
    y, nextInner = nextInner, nextInner + 1
    p = parent[x]
    children[p][children[p].index(x)] = y
    children[y] = [x, leaf]
    parent[y], parent[x], parent[leaf] = p, y, y
length = {}
for node in sorted(parent):
    if node <= n:
        length[node] = 0.05 + 0.25 * rng.random()
    else:
        length[node] = 0.01 + 0.09 * rng.random()
def newick(node):
    if node <= n:
        text = "T%d" % node
    else:
        text = "(" + ",".join(newick(c) for c in children[node]) + ")"
    return text + ":%.4f" % length[node]
print("(" + ",".join(newick(c) for c in children[0]) + ");")
PY
}

# names_to_nexus: "name sequence" lines on standard input as a NEXUS data
# block of protein sequences.
names_to_nexus() {
  awk '{ n++; name[n] = $1; seq[n] = $2 }
    END {
      print "#NEXUS"
      print "begin data;"
      printf "  dimensions ntax=%d nchar=%d;\n", n, length(seq[1])
      print "  format datatype=protein gap=- missing=?;"
      print "  matrix"
      for (i = 1; i <= n; i++) printf "  %s %s\n", name[i], seq[i]
      print "  ;"
      print "end;"
    }'
}

# mase_to_nexus <mase-file>: the alignment as a NEXUS data block of protein
# sequences.
mase_to_nexus() {
  awk '
    /^;;/ { next }
    /^;/ { expectName = 1; next }
    expectName { n++; name[n] = $1; seq[n] = ""; expectName = 0; next }
    { gsub(/[ \t\r]/, ""); seq[n] = seq[n] $0 }
    END { for (i = 1; i <= n; i++) print name[i], seq[i] }' "$1" | names_to_nexus
}

# phylip_to_nexus <phylip-file>: the sequential PHYLIP alignment as a NEXUS
# data block of protein sequences.
phylip_to_nexus() {
  awk '{ sub(/\r$/, "") }
    NR == 1 { next }
    NF >= 2 { s = ""; for (i = 2; i <= NF; i++) s = s $i; print $1, s }' "$1" | names_to_nexus
}

# chain_steps <stdout-file>: the chain steps of a run, one "." each at the
# start of the progress lines. chain_samples <stdout-file>: its samples, one
# "alpha = " line each.
chain_steps() { awk '{ if (match($0, /^\.+/)) s += RLENGTH } END { print s + 0 }' "$1"; }
chain_samples() { grep -c 'alpha = ' "$1" || true; }

# seconds <time-file> and peak <time-file>: the wall time in seconds and the
# peak resident size in KiB of a /usr/bin/time -v report.
seconds() { awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$1"; }
peak() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }

# same_outputs <dir-a> <dir-b>: names every file whose text differs between
# the two folders once the "# the date is" lines are removed, or that only one
# of them holds (time.txt, the timing report, is skipped), then prints whether
# all are identical; returns 1 when some differ.
same_outputs() {
  local a=$1 b=$2 same=yes file rel
  while IFS= read -r -d '' file; do
    rel=${file#"$a/"}
    case $rel in time.txt) continue ;; esac
    if [ ! -f "$b/$rel" ] ||
       ! cmp -s <(grep -v '^# the date is' "$file") <(grep -v '^# the date is' "$b/$rel"); then
      echo "differs: $rel"
      same=no
    fi
  done < <(find "$a" -type f -print0 | sort -z)
  while IFS= read -r -d '' file; do
    rel=${file#"$b/"}
    if [ "$rel" != time.txt ] && [ ! -f "$a/$rel" ]; then
      echo "differs: $rel"
      same=no
    fi
  done < <(find "$b" -type f -print0 | sort -z)
  echo "outputs identical (time stamps removed): $same"
  [ "$same" = yes ]
}

# run_jobs "<cores>" "<job>" ...: runs every job, a command line whose last
# argument, the core to run on, is appended here. Job i goes to the i-th core
# of the list, wrapping round; the jobs of one core run one after another and
# the cores run side by side. Returns 1 when a job failed.
run_jobs() {
  local -a coreList queues pids
  read -ra coreList <<< "$1"
  shift
  local i=0 job c status=0
  for job in "$@"; do
    queues[i % ${#coreList[@]}]+="$job"$'\n'
    i=$((i + 1))
  done
  for c in "${!queues[@]}"; do
    (
      while IFS= read -r job; do
        [ -n "$job" ] || continue
        $job "${coreList[c]}" || exit 1
      done <<< "${queues[c]}"
    ) &
    pids+=($!)
  done
  for c in "${pids[@]}"; do wait "$c" || status=1; done
  return $status
}
