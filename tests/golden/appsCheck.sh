#!/usr/bin/env bash
# The suite's check of vantrel-rates and vantrel-study against the digests
# recorded in appsDigests.txt (see appsRuns.sh). On a mismatch it prints the
# differing lines (- recorded, + this run) and keeps the runs' folder, whose
# path it prints, so that the files can be read.
# Usage: appsCheck.sh VANTREL-RATES VANTREL-STUDY KEEP-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
keep=$3
rm -rf "$keep"
mkdir -p "$keep"
"$here/appsRuns.sh" "$1" "$2" "$keep/runs" > "$keep/digests.txt"
if diff -u "$here/appsDigests.txt" "$keep/digests.txt" > "$keep/digests.diff"; then
  rm -rf "$keep"
  echo "every file of the seeded runs of vantrel-rates and vantrel-study is as recorded"
  exit 0
fi
echo "the seeded runs differ from tests/golden/appsDigests.txt (- recorded, + this run):"
grep '^[-+][^-+]' "$keep/digests.diff"
echo "the runs are kept in $keep/runs"
exit 1
