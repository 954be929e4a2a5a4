#!/usr/bin/env bash
# The checks of the workflows' configs and of the batch workflow (CTest label
# `workflow`):
# 1. bad configs of the grid and of the batch stop snakemake before any job,
#    naming the key and the reason;
# 2. a batch of a folder with three good alignments (one with a blank and a
#    quote in its name, one whose name begins with "-"), a broken file and a file of another kind runs to
#    the end: the broken file is a row of batch.tsv with its message, the
#    others are summarised (alpha's posterior mean against the chain logs),
#    the figure is written, and a rerun has nothing to do;
# 3. a list file names the same alignments;
# 4. the 95 % HPD interval of the collection against the closed form of an
#    exponential distribution, and two collections byte for byte.
# Exits 77 (skipped) when snakemake is absent.
# Usage: batchCheck.sh SOURCE_DIR RATES_EXECUTABLE STUDY_EXECUTABLE SCRATCH_DIR
set -euo pipefail
source_dir=$1
rates=$2
study=$3
scratch=$4

if ! command -v snakemake >/dev/null 2>&1; then
  echo "snakemake is not installed: the batch check is skipped"
  exit 77
fi
python=$(head -n 1 "$(command -v snakemake)" | sed -n 's/^#!//p')
python=${python:-/usr/bin/python3}
fail() {
  echo "batch check: FAIL: $*" >&2
  exit 1
}
rm -rf "$scratch"
mkdir -p "$scratch/alignments"
cd "$source_dir"

# 1. Bad configs: "SNAKEFILE|--config VALUE|what the message must say".
printf "%s\n" "$source_dir/examples/batch/lysozyme.phy" no/such/file.fasta >"$scratch/list-missing.txt"
cases=(
  "Snakefile|alphas=[0.5,-1]|config key alphas[1] (gamma shapes of the simulated rates, from 0.01 to 300): -1 is less than the minimum of 0.01"
  "Snakefile|positions=[100,0]|config key positions[1] (alignment lengths, 1 or more): 0 is less than the minimum of 1"
  "Snakefile|models=[JTT,TN93]|config key models[1] (JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson, JC, K80, F81, HKY or GTR, any case, each optionally followed by +F): 'TN93' is not valid"
  "Snakefile|trees=[$source_dir/examples/modelTree.txt,no-tree.txt]|config key trees: no such file: no-tree.txt ("
  "Snakefile|mcmc={threads: 0}|config key mcmc.threads (threads of one study; the cores of its job): 0 is less than the minimum of 1"
  "Snakefile|random_trees={taxa: [8, 2]}|config key random_trees.taxa[1] (numbers of taxa, 3 or more (none, or an empty list, for no random trees)): 2 is less than the minimum of 3"
  "Snakefile|sim_models=[WAG,HKY+I]|config key sim_models[1] (JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson, JC, K80, F81, HKY or GTR, any case, each optionally followed by +F): 'HKY+I' is not valid"
  "Snakefile|sim_freqs=[0.5,0.5]|config key sim_freqs (the simulation's frequencies of A, C, G and T for F81, HKY and GTR, summing to 1 (vantrel-study --sim-freqs; null for equal ones)): [0.5, 0.5] is too short"
  "Snakefile|alpha=0.5|config key (top level): unknown key ('alpha' was unexpected)"
  "batch.smk|alignments=no/such/folder|config key alignments: no such folder or file: no/such/folder"
  "batch.smk|alignments=$scratch/list-missing.txt|config key alignments: no such file: no/such/file.fasta"
  "batch.smk|model=TN93|config key model (null (LG for protein, GTR for DNA), or a model of vantrel-rates -m (JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson, JC, K80, F81, HKY or GTR, any case, with +F and +I as wanted; or mixed, mixed:NAME,NAME...)): 'TN93' is not valid"
  "batch.smk|branch_prior=unif:1|config key branch_prior (null (the program's default, gammadir:1,0.1,1,1), the prior of the branch lengths as vantrel-rates --branch-prior takes it (exp:M, gammadir:aT,bT,a,c), or a number M for exp:M): 'unif:1' is not valid"
  "batch.smk|threads=0|config key threads (cores of one run): 0 is less than the minimum of 1"
  "batch.smk|type=dan|config key type (null (told from the content), or protein, amino, dna, nucleotide or rna): 'dan' is not one of"
  "batch.smk|burnin_fraction=1|config key burnin_fraction (null (the program's default, 0.25), or the share of each chain's samples left out as vantrel-rates --burnin-fraction takes it (at least 0, below 1)): 1 is greater than or equal to the maximum of 1"
  "batch.smk|start=far|config key start (null (the program's default, ml), or where the chains start as vantrel-rates --start takes it (ml or nj)): 'far' is not one of ['ml', 'nj']"
  "batch.smk|tree_thin=0|config key tree_thin (null (the program's choice), or a tree in P.trees every this many samples (vantrel-rates --tree-thin)): 0 is less than the minimum of 1"
  "batch.smk|no_trees=true;tree_thin=3|config keys tree_thin and no_trees: no trees file has no thinning; give one of the two"
  "Snakefile|mcmc={burnin_fraction: -0.5}|config key mcmc.burnin_fraction (the share of each chain's samples left out by the sound sampler (vantrel-study --burnin-fraction), at least 0 and below 1): -0.5 is less than the minimum of 0"
  "Snakefile|mcmc={sampler: specified, tree_thin: 4}|config key mcmc.tree_thin: an option of the sound sampler (mcmc: sampler: sound); the specified sampler keeps every sample, writes no trees and starts from start_tree as it is"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r snakefile value expected <<<"$entry"
  # several values of one case are separated by ";"
  IFS=';' read -r -a values <<<"$value"
  status=0
  output=$(snakemake -n -q --nolock -s "workflow/$snakefile" --directory "$scratch" --config "${values[@]}" 2>&1) || status=$?
  [ "$status" -ne 0 ] || fail "$snakefile with $value was accepted"
  grep -qF -- "The config is not valid: $expected" <<<"$output" || grep -qF -- "$expected" <<<"$output" ||
    fail "$snakefile with $value: the message is not '$expected' but: $output"
done
echo "batch check: ${#cases[@]} bad configs refused"

# A tree without lengths passes the schema but makes vantrel-study end with
# status 1: the retry must not run it again, and the log keeps its message.
mkdir -p "$scratch/bad-tree"
echo "(A,B,(C,D));" >"$scratch/bad-tree/nolengths.txt"
cat >"$scratch/bad-tree/config.yaml" <<YAML
executable: "$study"
results: results
trees: [nolengths.txt]
alphas: [0.5]
positions: [20]
replicates: [0]
mcmc: {sampler: specified, start_tree: nj, burnin: 10, thin: 5, steps: 20, max_steps: 100, chains: 1, threads: 1,
       posterior_categories: 4}
YAML
status=0
snakemake --cores 1 --retries 1 -s workflow/Snakefile --directory "$scratch/bad-tree" \
  --configfile "$scratch/bad-tree/config.yaml" >"$scratch/bad-tree/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the grid with a tree without lengths ended with status $status"
log="$scratch/bad-tree/results/nolengths/alpha0.5/L20/JTT/k0/rep0/study.log"
grep -q "nolengths.txt" "$log" && grep -q "status 1 (bad parameters): not run again" "$log" ||
  fail "the retry of a study with bad parameters ran it again, or lost its message: $(cat "$log")"
# A study that ends with status 1 for want of memory is run again (with
# twice the memory): a stand-in of vantrel-study that counts its runs.
cat >"$scratch/bad-tree/oom-study" <<SH
#!/usr/bin/env bash
echo run >>"$scratch/bad-tree/oom-runs"
echo "vantrel-study: out of memory while simulating: could not allocate 4.0 GB" >&2
exit 1
SH
chmod +x "$scratch/bad-tree/oom-study"
cp "$source_dir/examples/modelTree.txt" "$scratch/bad-tree/model.txt"
status=0
snakemake --cores 1 --retries 1 -s workflow/Snakefile --directory "$scratch/bad-tree" \
  --configfile "$scratch/bad-tree/config.yaml" --config executable="$scratch/bad-tree/oom-study" \
  'trees=[model.txt]' >"$scratch/bad-tree/oom-out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the grid whose study runs out of memory ended with status $status"
[ "$(wc -l <"$scratch/bad-tree/oom-runs")" -eq 2 ] ||
  fail "a study out of memory ran $(wc -l <"$scratch/bad-tree/oom-runs") times, not twice"
echo "batch check: a study with bad parameters is not run again, one out of memory is"

# 2. A batch with a broken file.
cp examples/batch/lysozyme.phy "$scratch/alignments/lyso zyme's.phy"
cp examples/batch/lysozyme.phy "$scratch/alignments/-lysozyme.phy"
cp examples/batch/protein6.nex "$scratch/alignments/protein6.nex"
printf '>a\nACGTACGT\n>b\nACGT\n>c\nACGTACGT\n' >"$scratch/alignments/broken.fasta"
echo "not an alignment" >"$scratch/alignments/README.md"
cat >"$scratch/batch.yaml" <<YAML
executable: "$rates"
alignments: "$scratch/alignments"
threads: 1
chains: 2
burnin: 200
steps: 300
start: nj
burnin_fraction: 0.5
no_trees: true
YAML
snakemake --cores 2 -q -s workflow/batch.smk --directory "$scratch/run" --configfile "$scratch/batch.yaml" \
  >"$scratch/run.out" 2>&1 || fail "the batch failed: $(tail -n 30 "$scratch/run.out")"
table="$scratch/run/results/batch/batch.tsv"
[ -s "$scratch/run/results/batch/batch.png" ] || fail "no batch.png"
"$python" - "$table" "$scratch/alignments" "$scratch/run/results/batch" <<'PY' || fail "batch.tsv is wrong"
import sys
table, folder, results = sys.argv[1:]
rows = [line.rstrip("\n").split("\t") for line in open(table)]
header, rows = rows[0], [dict(zip(rows[0], row)) for row in rows[1:]]
expected = ["alignment", "file", "status", "format", "type", "sequences", "columns", "model",
            "alpha_mean", "alpha_low", "alpha_high", "tree_length_mean", "tree_length_low", "tree_length_high",
            "lnL_ess", "lnL_psrf", "lnL_verdict", "alpha_ess", "alpha_psrf", "alpha_verdict",
            "TL_ess", "TL_psrf", "TL_verdict", "steps", "wall_seconds", "message"]
assert header == expected, header
assert [row["alignment"] for row in rows] == ["-lysozyme.phy", "broken.fasta", "lyso zyme's.phy", "protein6.nex"], rows
dash, broken, lysozyme, protein = rows
assert broken["status"] == "failed" and broken["alpha_mean"] == "NA", broken
assert broken["message"].startswith(folder + "/broken.fasta, line 3:"), broken["message"]
assert float(broken["wall_seconds"]) >= 0
for row, fmt, columns in ((dash, "phylip", "130"), (lysozyme, "phylip", "130"), (protein, "nexus", "200")):
    assert row["status"] == "fixed steps", row
    assert (row["format"], row["type"], row["sequences"], row["columns"], row["model"]) == \
        (fmt, "protein", "6", columns, "LG+G16"), row
    assert row["steps"] == "500" and row["message"] == "NA", row
    assert all(row[q + "_verdict"] in ("pass", "fail") for q in ("lnL", "alpha", "TL")), row
    for name in ("alpha", "tree_length"):
        low, mean, high = (float(row[name + part]) for part in ("_low", "_mean", "_high"))
        assert 0 < low < mean < high, row
# alpha's posterior mean, from the two chain logs.
prefix = results + "/lyso zyme's.phy/lyso zyme's.phy"
alphas = []
for chain in (1, 2):
    lines = [line.split("\t") for line in open("{}.chain{}.log".format(prefix, chain))]
    column = lines[0].index("alpha")
    alphas += [float(line[column]) for line in lines[1:]]
assert len(alphas) == 2 * 30, len(alphas)
assert abs(float(lysozyme["alpha_mean"]) - sum(alphas) / len(alphas)) <= 1e-5 * sum(alphas) / len(alphas)
PY
# The long-run keys reached the runs.
log="$scratch/run/results/batch/protein6.nex/protein6.nex.log"
grep -q '^starting tree: neighbour joining' "$log" || fail "start: nj did not reach the run: $(grep '^starting tree' "$log")"
grep -q '^burn-in fraction: 0.5 of each chain' "$log" || fail "burnin_fraction did not reach the run"
grep -q '^trees file: none (--no-trees)' "$log" || fail "no_trees did not reach the run: $(grep '^trees file' "$log")"
[ ! -e "$scratch/run/results/batch/protein6.nex/protein6.nex.trees" ] || fail "no_trees: P.trees was written"
outcome="$scratch/run/results/batch/broken.fasta/outcome.tsv"
[ "$(tail -n 1 "$outcome" | cut -f 3,4)" = "failed	1" ] || fail "broken.fasta's outcome is $(cat "$outcome")"
again=$(snakemake -n --cores 2 -s workflow/batch.smk --directory "$scratch/run" --configfile "$scratch/batch.yaml" 2>&1) ||
  fail "the second dry run failed: $again"
grep -q 'Nothing to be done' <<<"$again" || fail "a rerun of the finished batch has work to do: $again"
echo "batch check: the batch ran, the broken file is reported"

# The runner of one alignment: "program's status and message|outcome's status or none|runner's status".
runner_cases=(
  "1|/data/x.fasta, line 3: the sequence b holds 4 characters|failed|0"
  "1|vantrel-rates: out of memory while sampling: could not allocate 3.2 GB|none|1"
  "1|vantrel-rates: not enough memory for this run: it needs about 9 GB|none|1"
  "143|vantrel-rates: stopped by SIGTERM; nothing of this run was written|none|143"
)
for entry in "${runner_cases[@]}"; do
  IFS='|' read -r program_status message expected_state expected_status <<<"$entry"
  rm -rf "$scratch/runner"
  mkdir -p "$scratch/runner"
  status=0
  "$python" workflow/scripts/run_rates.py --name x.fasta --alignment x.fasta --prefix "$scratch/runner/x.fasta" \
    --outcome "$scratch/runner/outcome.tsv" --log "$scratch/runner/run.log" -- \
    bash -c 'echo "$2" >&2; exit "$1"' fake "$program_status" "$message" 2>/dev/null || status=$?
  [ "$status" -eq "$expected_status" ] || fail "run_rates.py after '$message' ended with $status, not $expected_status"
  if [ "$expected_state" = none ]; then
    [ ! -e "$scratch/runner/outcome.tsv" ] || fail "run_rates.py wrote an outcome after '$message'"
  else
    [ "$(tail -n 1 "$scratch/runner/outcome.tsv" | cut -f 3,4,6)" = "$expected_state	$program_status	$message" ] ||
      fail "run_rates.py after '$message' wrote $(cat "$scratch/runner/outcome.tsv")"
  fi
  grep -qF "$message" "$scratch/runner/run.log" || fail "run.log lacks the program's message '$message'"
done
echo "batch check: the runner records bad files and leaves the rest to the retry"

# 3. A list file of the same alignments, one path a line.
{
  echo "# the two good ones"
  echo "$scratch/alignments/protein6.nex"
  echo
  echo "$scratch/alignments/lyso zyme's.phy"
} >"$scratch/list.txt"
dry=$(snakemake -n -q --nolock -s workflow/batch.smk --directory "$scratch/list" --configfile "$scratch/batch.yaml" \
  --config alignments="$scratch/list.txt" 2>&1) || fail "the dry run of the list failed: $dry"
grep -Eq '^rates +2( |$)' <<<"$dry" || fail "the list does not give two runs: $dry"

# 4. The HPD interval and the repeatability of the collection.
PYTHONPATH="$source_dir/workflow/scripts" "$python" - <<'PY' || fail "the HPD interval is wrong"
import math
from aggregate_batch import hpd
# Quantiles of an exponential distribution of mean 1: the shortest 95 % interval is [0, -ln 0.05].
n = 100000
low, high = hpd([-math.log(1 - (i + 0.5) / n) for i in range(n)])
assert abs(low) < 1e-4 and abs(high + math.log(0.05)) < 1e-3, (low, high)
# A symmetric one: quantiles of the standard normal, [-1.95996, 1.95996].
from statistics import NormalDist
low, high = hpd([NormalDist().inv_cdf((i + 0.5) / n) for i in range(n)])
assert abs(low + 1.959964) < 1e-3 and abs(high - 1.959964) < 1e-3, (low, high)
assert hpd([2.0]) == (2.0, 2.0) and all(math.isnan(v) for v in hpd([]))
PY
results="$scratch/run/results/batch"
"$python" workflow/scripts/aggregate_batch.py --table "$scratch/again.tsv" --png "$scratch/again.png" \
  "$results/-lysozyme.phy/outcome.tsv" "$results/broken.fasta/outcome.tsv" \
  "$results/lyso zyme's.phy/outcome.tsv" "$results/protein6.nex/outcome.tsv" ||
  fail "the collection run by hand failed"
cmp -s "$scratch/again.tsv" "$results/batch.tsv" || fail "two collections wrote different tables"
cmp -s "$scratch/again.png" "$results/batch.png" || fail "two collections wrote different figures"
echo "batch check: passed"
