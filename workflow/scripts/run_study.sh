#!/usr/bin/env bash
# Runs one vantrel-study of the grid: run_study.sh ATTEMPT LOG PROGRAM [OPTION...]
# The program's standard output and error go to LOG. A study that ends with
# status 1 for bad parameters (a tree without branch lengths, say) fails
# the same way every time: its status and log are kept in LOG.status, and
# a retry (ATTEMPT above 1) puts the log back and ends with status 1
# without running the study again. Status 1 for want of memory ("out of
# memory", "not enough memory for this run", "could not start a thread")
# is run again, with the retry's larger memory, like every other failure.
set -uo pipefail
attempt=$1
log=$2
shift 2
if [ "$attempt" -gt 1 ] && [ "$(head -n 1 "$log.status" 2>/dev/null)" = 1 ]; then
  tail -n +2 "$log.status" >"$log"
  echo "vantrel-study ended with status 1 (bad parameters): not run again" >>"$log"
  exit 1
fi
rm -f "$log.status"
"$@" >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  kind=$status
  grep -qE 'not enough memory for this run|: out of memory|could not start a thread' "$log" && kind=memory
  { echo "$kind"; cat "$log"; } >"$log.status"
fi
exit "$status"
