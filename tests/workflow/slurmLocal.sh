#!/usr/bin/env bash
# The workflows on a real SLURM (CTest label `slurm`): starts a single-node
# SLURM of its own (munged, slurmctld and slurmd as this script's processes,
# with their configuration, keys, sockets, state and logs in a scratch
# folder, on free ports), then
# 1. runs a tiny grid of studies through workflow/profiles/slurm and
#    compares every file with the same grid run locally (byte for byte, the
#    wall times aside);
# 2. does the same for a tiny batch of alignments (two good ones and a bad
#    file);
# 3. cancels a running study with scancel and checks that snakemake notices
#    it, resubmits it with twice the time limit and finishes the grid;
# then stops its daemons by their pids and removes the scratch folder.
# Needs root (the daemons run as root on the node they make); without root,
# or where the daemons cannot start, it is skipped (status 77). It installs
# slurm-wlm and munge when they are absent (scripts/prerequisites.sh).
# Usage: slurmLocal.sh SOURCE_DIR STUDY_EXECUTABLE RATES_EXECUTABLE
set -euo pipefail
source_dir=$(cd "$1" && pwd)
study_executable=$2
rates_executable=$3
started=$SECONDS

skip() {
  echo "slurm test skipped: $*"
  exit 77
}
fail() {
  echo "slurm test: FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "it starts munged, slurmctld and slurmd of its own, which needs root"
command -v snakemake >/dev/null 2>&1 || skip "snakemake is not installed"
"$source_dir/scripts/prerequisites.sh" slurm || skip "slurm-wlm and munge are absent and could not be installed"
export PATH="$PATH:/usr/sbin"

# A short path: munge's socket path must stay within 108 bytes.
scratch=$(mktemp -d /tmp/vantrel-slurm.XXXXXX)
chmod 711 "$scratch"
mkdir -p "$scratch/munge" "$scratch/key" "$scratch/state" "$scratch/spool" "$scratch/log"
chmod 711 "$scratch/munge"
chmod 700 "$scratch/key"
export SLURM_CONF="$scratch/slurm.conf"
daemon_pids=()

# The processes that belong to this cluster: slurmstepd and the jobs carry
# its SLURM_CONF in their environment (no other cluster uses this folder).
cluster_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$$" ] || continue
    if { tr "\0" "\n" <"$environ"; } 2>/dev/null | grep -qxF "SLURM_CONF=$SLURM_CONF"; then
      case " ${daemon_pids[*]-} " in *" $pid "*) ;; *) echo "$pid" ;; esac
    fi
  done
}

cleanup() {
  local status=$? pid
  trap - EXIT
  if [ "${#daemon_pids[@]}" -gt 0 ]; then
    scancel --quiet --full $(squeue --noheader --format=%i 2>/dev/null) >/dev/null 2>&1 || true
    # Snakemake runs of this test and their jobs.
    for pid in $(cluster_processes); do
      [ "$pid" = "$BASHPID" ] || kill "$pid" 2>/dev/null || true
    done
    sleep 1
    for pid in "${daemon_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${daemon_pids[@]}"; do
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    done
    for pid in $(cluster_processes); do kill -9 "$pid" 2>/dev/null || true; done
  fi
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$scratch"/log/*.log; do
      [ -f "$log" ] || continue
      echo "--- the end of $log"
      tail -n 20 "$log"
    done >&2
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
cpus=$(nproc)
[ "$cpus" -le 4 ] || cpus=4
node=vantrel$$

dd if=/dev/urandom of="$scratch/key/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$scratch/key/munge.key"
cat >"$SLURM_CONF" <<CONF
ClusterName=vantrel$$
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/munge.socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=$cpus RealMemory=4000 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF

munged --foreground --socket="$scratch/munge/munge.socket" --key-file="$scratch/key/munge.key" \
  --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/log/munged.log" \
  --seed-file="$scratch/key/munged.seed" >"$scratch/log/munged.out" 2>&1 &
daemon_pids+=($!)
for _ in $(seq 50); do [ -S "$scratch/munge/munge.socket" ] && break; sleep 0.1; done
[ -S "$scratch/munge/munge.socket" ] || skip "munged did not start: $(tail -n 3 "$scratch/log/munged.out" "$scratch/log/munged.log" 2>&1)"
slurmctld -D -f "$SLURM_CONF" >"$scratch/log/slurmctld.out" 2>&1 &
daemon_pids+=($!)
slurmd -D -N "$node" -f "$SLURM_CONF" >"$scratch/log/slurmd.out" 2>&1 &
daemon_pids+=($!)
for _ in $(seq 100); do
  sinfo --noheader --format=%t 2>/dev/null | grep -qx idle && break
  sleep 0.2
done
sinfo --noheader --format=%t 2>/dev/null | grep -qx idle ||
  skip "the SLURM daemons did not start: $(tail -n 3 "$scratch"/log/slurm*.log "$scratch"/log/slurm*.out 2>&1)"
echo "slurm test: a node of $cpus cores on ports $ctld_port and $slurmd_port ($((SECONDS - started)) s)"

workflow="$source_dir/workflow"
profile="$workflow/profiles/slurm"
# Snakemake asks for the jobs' states every second under CI=true (every ten
# seconds otherwise); nothing else of it changes.
export CI=true
# Snakemake's output of every run, shown when something fails.
run_snakemake() {
  local name=$1
  shift
  local status=0
  timeout -k 30 600 snakemake "$@" >"$scratch/$name.out" 2>&1 || status=$?
  echo "slurm test: snakemake $name ended with status $status ($((SECONDS - started)) s)"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$scratch/$name.out" >&2
    return "$status"
  fi
}

# Files of two runs, byte for byte, except the columns named by the last
# arguments (a TSV header's names), which hold wall times.
same_files() {
  local left=$1 right=$2 file
  shift 2
  local skipped="$*"
  # The programs' logs hold dates and timings; the chain logs are compared.
  local listing=(-type f ! \( -name '*.log' ! -name '*.chain[0-9]*.log' \) ! -name '*.png' ! -name '*.svg')
  (cd "$left" && find . "${listing[@]}" | sort) >"$scratch/files.left"
  (cd "$right" && find . "${listing[@]}" | sort) >"$scratch/files.right"
  cmp -s "$scratch/files.left" "$scratch/files.right" ||
    fail "the runs wrote different files: $(diff "$scratch/files.left" "$scratch/files.right" | head -n 10)"
  [ -s "$scratch/files.left" ] || fail "no files in $left"
  while read -r file; do
    if ! cmp -s "$left/$file" "$right/$file"; then
      case "$file" in
        *.tsv)
          python3 - "$left/$file" "$right/$file" $skipped <<'PY' || fail "$file differs between the local and the SLURM run"
import sys
left, right, skipped = sys.argv[1], sys.argv[2], set(sys.argv[3:])
def rows(path):
    with open(path) as stream:
        lines = [line.rstrip("\n").split("\t") for line in stream]
    keep = [i for i, name in enumerate(lines[0]) if not any(name.startswith(s) for s in skipped)]
    return [[line[i] for i in keep] for line in lines]
sys.exit(0 if rows(left) == rows(right) else 1)
PY
          ;;
        *) fail "$file differs between the local and the SLURM run" ;;
      esac
    fi
  done <"$scratch/files.left"
  echo "slurm test: $(wc -l <"$scratch/files.left") files compared"
}

# 1. A tiny grid: two studies, which the profile's group-components
#    (studies=4) put into one job.
mkdir -p "$scratch/grid-local" "$scratch/grid-slurm"
cat >"$scratch/grid.yaml" <<YAML
executable: "$study_executable"
results: results
trees: ["$source_dir/examples/modelTree.txt"]
alphas: [0.5, 2.0]
positions: [40]
models: [JTT]
sim_categories: [0]
replicates: [0]
seed: 3
mcmc: {sampler: specified, start_tree: nj, burnin: 20, thin: 5, steps: 50, max_steps: 200, chains: 1, threads: 1,
       posterior_categories: 4}
resources: {mem_mb: 200, runtime: 5}
YAML
run_snakemake grid-local --cores 2 -s "$workflow/Snakefile" --directory "$scratch/grid-local" \
  --configfile "$scratch/grid.yaml" || fail "the local grid failed"
run_snakemake grid-slurm --profile "$profile" -s "$workflow/Snakefile" --directory "$scratch/grid-slurm" \
  --configfile "$scratch/grid.yaml" --latency-wait 5 || fail "the grid on SLURM failed"
same_files "$scratch/grid-local/results" "$scratch/grid-slurm/results" wall_seconds
logs=$(ls "$scratch/grid-slurm/logs/slurm")
[ "$(wc -l <<<"$logs")" -eq 1 ] || fail "the two studies ran in more than one job: $logs"
grep -Eq '^studies-alpha=[0-9.]+,categories=0,model=JTT,positions=40,replicate=0,tree=modelTree-[0-9]+\.out$' \
  <<<"$logs" || fail "the job's log is not named after a study: $logs"
echo "slurm test: the grid on SLURM wrote the files of the local run, in one job ($((SECONDS - started)) s)"

# 2. A tiny batch: two alignments and a broken file, one job each.
mkdir -p "$scratch/alignments" "$scratch/batch-local" "$scratch/batch-slurm"
cp "$source_dir/examples/batch/lysozyme.phy" "$source_dir/examples/batch/protein6.nex" "$scratch/alignments/"
printf '>a\nACGTACGT\n>b\nACGT\n>c\nACGTACGT\n' >"$scratch/alignments/broken.fasta"
cat >"$scratch/batch.yaml" <<YAML
executable: "$rates_executable"
alignments: "$scratch/alignments"
threads: 1
chains: 2
burnin: 200
steps: 300
resources: {mem_mb: 200, runtime: 5}
YAML
run_snakemake batch-local --cores 2 -s "$workflow/batch.smk" --directory "$scratch/batch-local" \
  --configfile "$scratch/batch.yaml" || fail "the local batch failed"
run_snakemake batch-slurm --profile "$profile" -s "$workflow/batch.smk" --directory "$scratch/batch-slurm" \
  --configfile "$scratch/batch.yaml" --latency-wait 5 || fail "the batch on SLURM failed"
same_files "$scratch/batch-local/results" "$scratch/batch-slurm/results" wall_seconds
cut -f 1,3 "$scratch/batch-slurm/results/batch/batch.tsv" | grep -qx 'broken.fasta	failed' ||
  fail "batch.tsv does not report the broken file: $(cat "$scratch/batch-slurm/results/batch/batch.tsv")"
jobs=$(ls "$scratch/batch-slurm/logs/slurm" | grep -c '^alignments-name=')
[ "$jobs" -eq 3 ] || fail "the batch ran in $jobs jobs, not one per alignment"
echo "slurm test: the batch on SLURM wrote the files of the local run ($((SECONDS - started)) s)"

# 3. scancel: a study of about ten seconds, cancelled while it runs. The
#    status command must report the job as failed, and snakemake must
#    resubmit it with twice the time limit and finish the grid.
mkdir -p "$scratch/cancel"
sed -e 's/^alphas: .*/alphas: [1.0]/' -e 's/^positions: .*/positions: [300]/' \
  -e 's/steps: 50, max_steps: 200, chains: 1/steps: 120000, max_steps: 300000, chains: 1/' \
  "$scratch/grid.yaml" >"$scratch/cancel.yaml"
timeout -k 30 600 snakemake --profile "$profile" -s "$workflow/Snakefile" --directory "$scratch/cancel" \
  --configfile "$scratch/cancel.yaml" --latency-wait 5 >"$scratch/cancel.out" 2>&1 &
cancel_run=$!
first=
for _ in $(seq 600); do
  first=$(squeue --noheader --states=RUNNING --format=%i 2>/dev/null | head -n 1) || true
  [ -z "$first" ] || break
  kill -0 "$cancel_run" 2>/dev/null || break
  sleep 0.1
done
[ -n "$first" ] || fail "the study's job never ran: $(tail -n 20 "$scratch/cancel.out")"
sleep 1
first_limit=$(scontrol show job "$first" | sed -n 's/.*TimeLimit=\([0-9:-]*\).*/\1/p')
scancel "$first"
cancelled_at=$SECONDS
echo "slurm test: cancelled job $first (time limit $first_limit) while it ran"
second=
for _ in $(seq 1200); do
  second=$(squeue --noheader --format=%i 2>/dev/null | grep -vx "$first" | head -n 1) || true
  [ -z "$second" ] || break
  kill -0 "$cancel_run" 2>/dev/null || break
  sleep 0.1
done
[ -n "$second" ] || fail "snakemake did not resubmit the cancelled study: $(tail -n 30 "$scratch/cancel.out")"
noticed=$((SECONDS - cancelled_at))
second_limit=$(scontrol show job "$second" | sed -n 's/.*TimeLimit=\([0-9:-]*\).*/\1/p')
[ "$first_limit" = "00:05:00" ] && [ "$second_limit" = "00:10:00" ] ||
  fail "the time limits of the two attempts are $first_limit and $second_limit, not 00:05:00 and 00:10:00"
status=0
wait "$cancel_run" || status=$?
[ "$status" -eq 0 ] || fail "the grid with the cancelled job ended with status $status: $(tail -n 30 "$scratch/cancel.out")"
grep -q "external jobid '$first'" "$scratch/cancel.out" ||
  fail "snakemake's output does not name the cancelled job $first: $(tail -n 30 "$scratch/cancel.out")"
[ -s "$scratch/cancel/results/modelTree/alpha1.0/L300/JTT/k0/rep0/done" ] || fail "the resubmitted study is not done"
[ -s "$scratch/cancel/results/grid.tsv" ] || fail "the grid with the cancelled job has no grid.tsv"
echo "slurm test: snakemake noticed the cancelled job within $noticed s, resubmitted it as job $second" \
  "(time limit $second_limit) and finished the grid ($((SECONDS - started)) s)"
echo "slurm test: passed in $((SECONDS - started)) s"
