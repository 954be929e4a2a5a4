#!/usr/bin/env bash
# The check of the Snakemake workflow (CTest label `workflow`):
# 1. the dry run of the default grid lists one job per study and the
#    aggregation, and a config with the old key categories is refused;
# 2. a tiny grid (two studies, very short chains) runs to completion in a
#    scratch folder and writes grid.tsv with both conditions;
# 3. a second run has nothing to do.
# Exits 77 (skipped) when snakemake is absent.
# Usage: workflowCheck.sh SOURCE_DIR STUDY_EXECUTABLE
set -euo pipefail
source_dir=$1
executable=$2

if ! command -v snakemake >/dev/null 2>&1; then
  echo "snakemake is not installed: the workflow check is skipped"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "workflow check: $*" >&2
  exit 1
}

# 1. The default grid, dry: 2 trees x 2 shapes x 2 lengths x 1 model x 3
#    replicates = 24 studies, the aggregation and the target rule.
cd "$source_dir"
dry=$(snakemake -n -q --nolock -s workflow/Snakefile \
  --config results="$scratch/dry" 2>&1) || fail "the dry run failed: $dry"
echo "$dry"
grep -Eq '^study +24( |$)' <<<"$dry" || fail "the dry run does not list 24 studies"
grep -Eq '^aggregate +1( |$)' <<<"$dry" || fail "the dry run does not list the aggregation"
grep -Eq '^total +26( |$)' <<<"$dry" || fail "the dry run lists other jobs"
# The old name of sim_categories stops the dry run with the key that replaces it.
old=$(snakemake -n -q --nolock -s workflow/Snakefile --config results="$scratch/dry" 'categories=[4]' 2>&1) \
  && fail "a config with the old key categories was accepted"
grep -qF "The config is not valid: config key categories: the old name of sim_categories, refused: \
rename it sim_categories (the simulated rates' categories); vantrel-study --categories is now the likelihood's \
categories, which mcmc: posterior_categories sets" <<<"$old" || fail "the old key categories was refused without its message: $old"

# 2. A tiny grid to completion.
mkdir -p "$scratch/tiny"
cat > "$scratch/tiny/config.yaml" <<YAML
executable: "$executable"
results: results
trees: ["$source_dir/examples/modelTree.txt"]
alphas: [0.5, 2.0]
positions: [30]
models: [JTT]
sim_categories: [0]
replicates: [0]
seed: 5
mcmc: {sampler: specified, start_tree: nj, burnin: 10, thin: 5, steps: 20, max_steps: 100, chains: 1, threads: 1,
       posterior_categories: 4}
YAML
snakemake --cores 2 -q --directory "$scratch/tiny" -s workflow/Snakefile \
  --configfile "$scratch/tiny/config.yaml" || fail "the tiny grid failed"
for f in grid.tsv grid.png grid.svg modelTree/alpha0.5/L30/JTT/k0/rep0/done modelTree/alpha2.0/L30/JTT/k0/rep0/done; do
  [ -s "$scratch/tiny/results/$f" ] || fail "the tiny grid did not write $f"
done
rows=$(tail -n +2 "$scratch/tiny/results/grid.tsv" | wc -l)
[ "$rows" -eq 6 ] || fail "grid.tsv has $rows rows, not 2 conditions x 3 estimators"
head -1 "$scratch/tiny/results/grid.tsv" | grep -q 'pearson_mean	pearson_low	pearson_high' \
  || fail "grid.tsv has no Pearson columns"

# 3. Nothing left to do.
again=$(snakemake -n --cores 2 --directory "$scratch/tiny" -s workflow/Snakefile \
  --configfile "$scratch/tiny/config.yaml" 2>&1) || fail "the second dry run failed"
grep -q 'Nothing to be done' <<<"$again" || fail "a rerun of the finished tiny grid has work to do: $again"
# 4. A random tree and a simulation model beside the inference model.
mkdir -p "$scratch/wider"
sed -e 's/^alphas: .*/alphas: [0.5]/' "$scratch/tiny/config.yaml" > "$scratch/wider/config.yaml"
cat >> "$scratch/wider/config.yaml" <<YAML
random_trees: {taxa: [5], tree_length: [1.0], death_rate: 0.0}
sim_models: [JTT, WAG]
YAML
snakemake --cores 2 -q --directory "$scratch/wider" -s workflow/Snakefile \
  --configfile "$scratch/wider/config.yaml" || fail "the grid with a random tree and simulation models failed"
for f in yule5-L1/alpha0.5/L30/JTT_simWAG/k0/rep0/model-tree.nwk yule5-L1/alpha0.5/L30/JTT/k0/rep0/done \
         modelTree/alpha0.5/L30/JTT_simWAG/k0/rep0/done; do
  [ -s "$scratch/wider/results/$f" ] || fail "the wider grid did not write $f"
done
rows=$(tail -n +2 "$scratch/wider/results/grid.tsv" | wc -l)
[ "$rows" -eq 12 ] || fail "the wider grid.tsv has $rows rows, not 2 trees x 2 simulation models x 3 estimators"
head -1 "$scratch/wider/results/grid.tsv" | grep -q '^tree	alpha	positions	model	categories	sim_model	estimator' \
  || fail "the wider grid.tsv has no sim_model column"
grep -q '^yule5-L1	0.5	30	JTT	0	WAG	mcmc' "$scratch/wider/results/grid.tsv" \
  || fail "the wider grid.tsv has no row of the random tree simulated under WAG"

# 5. A DNA grid: models with parameters and the simulation's values.
mkdir -p "$scratch/dna"
sed -e 's/^alphas: .*/alphas: [0.5]/' -e 's/^models: .*/models: [JC, GTR]/' "$scratch/tiny/config.yaml" > "$scratch/dna/config.yaml"
cat >> "$scratch/dna/config.yaml" <<YAML
sim_kappa: 4
sim_freqs: [0.3, 0.2, 0.2, 0.3]
sim_rates: [1, 4, 1, 1, 4, 1]
YAML
snakemake --cores 2 -q --directory "$scratch/dna" -s workflow/Snakefile \
  --configfile "$scratch/dna/config.yaml" || fail "the DNA grid failed"
grep -q '	GTR	GTR{1,4,1,1,4,1}+F{0.3,0.2,0.2,0.3}	' "$scratch/dna/results/modelTree/alpha0.5/L30/GTR/k0/rep0/summary.tsv" \
  || fail "the DNA grid's GTR study does not name the simulation's values"
[ -s "$scratch/dna/results/modelTree/alpha0.5/L30/JC/k0/rep0/done" ] || fail "the DNA grid did not run JC"

echo "workflow check: passed"
