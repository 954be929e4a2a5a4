#!/usr/bin/env bash
# Snakemake's cluster-status command for SLURM: prints running, success or
# failed for the job id that sbatch --parsable gave ("1234" or
# "1234;cluster"). It asks sacct where SLURM keeps accounting, and
# scontrol show job where it does not (or before the job reaches the
# accounting database). Pending, running and suspended jobs are running,
# COMPLETED is success, and every other end (FAILED, CANCELLED by scancel,
# TIMEOUT, OUT_OF_MEMORY, NODE_FAIL, PREEMPTED, ...) is failed, so that
# snakemake notices a job SLURM has killed and retries it. When the
# controller cannot be reached the job counts as running (snakemake asks
# again); a job unknown to both commands is failed. It always ends with
# status 0, which snakemake requires.
jobid=${1%%;*}

state=
if [[ ! $jobid =~ ^[0-9_]+$ ]]; then
  echo "status.sh: '$1' is not a SLURM job id" >&2
  echo failed
  exit 0
fi
if command -v sacct >/dev/null 2>&1; then
  # Without accounting, sacct fails ("Slurm accounting storage is disabled").
  if output=$(timeout 60 sacct --jobs="$jobid" --allocations --noheader --parsable2 --format=State 2>/dev/null); then
    state=$(printf '%s\n' "$output" | head -n 1)
  fi
fi
if [ -z "$state" ]; then
  if output=$(timeout 60 scontrol show job "$jobid" 2>&1); then
    state=$(printf '%s\n' "$output" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | head -n 1)
  elif printf '%s\n' "$output" | grep -q 'Invalid job id'; then
    echo "status.sh: SLURM knows no job $jobid (it ended long ago, or never ran)" >&2
    echo failed
    exit 0
  else
    echo "status.sh: job $jobid: ${output:-no answer from scontrol}" >&2
    echo running
    exit 0
  fi
fi
# sacct writes "CANCELLED by 1000": the state is the first word.
state=${state%% *}
case "$state" in
  COMPLETED) echo success ;;
  PENDING | RUNNING | CONFIGURING | COMPLETING | SUSPENDED | REQUEUED | REQUEUE_FED | REQUEUE_HOLD | RESIZING | \
    SIGNALING | STAGE_OUT | STOPPED | RESV_DEL_HOLD | POWER_UP_NODE) echo running ;;
  "")
    echo "status.sh: no state of job $jobid in the answer of scontrol" >&2
    echo running
    ;;
  *) echo failed ;;
esac
