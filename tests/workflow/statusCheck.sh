#!/usr/bin/env bash
# The SLURM profile's cluster-status command (workflow/profiles/slurm/status.sh)
# against stand-ins of sacct and scontrol that answer as SLURM 22.05 does:
# with accounting (sacct knows the job), without it (sacct fails, scontrol
# show job answers), before the job reaches the accounting database (sacct
# prints nothing), for a job the controller has forgotten, and with the
# controller out of reach. Every case must print exactly one of running,
# success, failed and end with status 0 (snakemake stops otherwise).
# Usage: statusCheck.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
status_script="$1/workflow/profiles/slurm/status.sh"
scratch=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/bin"
# The stand-ins print $SACCT_OUT (ending with $SACCT_STATUS) and
# $SCONTROL_OUT (ending with $SCONTROL_STATUS).
cat >"$scratch/bin/sacct" <<'SH'
#!/usr/bin/env bash
# Its messages go to standard error, as sacct's do.
if [ "${SACCT_STATUS:-0}" -ne 0 ]; then printf '%s\n' "$SACCT_OUT" >&2; else [ -z "${SACCT_OUT-}" ] || printf '%s\n' "$SACCT_OUT"; fi
exit "${SACCT_STATUS:-0}"
SH
cat >"$scratch/bin/scontrol" <<'SH'
#!/usr/bin/env bash
[ "$1 $2 $3" = "show job 4242" ] || { echo "unexpected arguments: $*" >&2; exit 3; }
if [ "${SCONTROL_STATUS:-0}" -ne 0 ]; then printf '%s\n' "$SCONTROL_OUT" >&2; else printf '%s\n' "$SCONTROL_OUT"; fi
exit "${SCONTROL_STATUS:-0}"
SH
chmod +x "$scratch/bin/sacct" "$scratch/bin/scontrol"

no_accounting="Slurm accounting storage is disabled"
job() {
  printf 'JobId=4242 JobName=vantrel-studies\n   UserId=me(1000) GroupId=me(1000)\n'
  printf '   JobState=%s Reason=None Dependency=(null)\n   RunTime=00:00:07 TimeLimit=00:30:00\n' "$1"
}

# SACCT_OUT | SACCT_STATUS | SCONTROL_OUT | SCONTROL_STATUS | expected
cases=(
  "COMPLETED|0|||success"
  "RUNNING|0|||running"
  "PENDING|0|||running"
  "COMPLETING|0|||running"
  "SUSPENDED|0|||running"
  "REQUEUED|0|||running"
  "FAILED|0|||failed"
  "CANCELLED by 1000|0|||failed"
  "TIMEOUT|0|||failed"
  "OUT_OF_MEMORY|0|||failed"
  "NODE_FAIL|0|||failed"
  "PREEMPTED|0|||failed"
  "BOOT_FAIL|0|||failed"
  "DEADLINE|0|||failed"
  "|0|$(job RUNNING)|0|running"
  "|0|$(job COMPLETED)|0|success"
  "$no_accounting|1|$(job PENDING)|0|running"
  "$no_accounting|1|$(job COMPLETED)|0|success"
  "$no_accounting|1|$(job CANCELLED)|0|failed"
  "$no_accounting|1|$(job TIMEOUT)|0|failed"
  "$no_accounting|1|$(job OUT_OF_MEMORY)|0|failed"
  "$no_accounting|1|$(job NODE_FAIL)|0|failed"
  "$no_accounting|1|slurm_load_jobs error: Invalid job id specified|1|failed"
  "$no_accounting|1|slurm_load_jobs error: Unable to contact slurm controller (connect failure)|1|running"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r sacct_out sacct_status scontrol_out scontrol_status expected <<<"${entry//$'\n'/$'\x1f'}"
  answer=$(PATH="$scratch/bin:$PATH" SACCT_OUT="${sacct_out//$'\x1f'/$'\n'}" SACCT_STATUS="$sacct_status" \
    SCONTROL_OUT="${scontrol_out//$'\x1f'/$'\n'}" SCONTROL_STATUS="$scontrol_status" \
    bash "$status_script" "4242;cluster" 2>/dev/null) || fail "status.sh ended with status $? for ${entry%%$'\n'*}"
  [ "$answer" = "$expected" ] ||
    fail "sacct '$sacct_out' (status $sacct_status), scontrol '${scontrol_out//$'\n'/ }' gave '$answer', not $expected"
done

# Not a job id: failed, with a message, and still status 0.
answer=$(bash "$status_script" "Submitted batch job" 2>"$scratch/err") || fail "status.sh ended with status $? on a bad id"
[ "$answer" = failed ] || fail "a bad id gave '$answer'"
grep -q "not a SLURM job id" "$scratch/err" || fail "a bad id gave no message: $(cat "$scratch/err")"
echo "status.sh: ${#cases[@]} cases ok"
