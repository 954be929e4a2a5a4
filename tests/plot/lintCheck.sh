#!/usr/bin/env bash
# pyflakes and pycodestyle (lines of up to 120 columns, the limit of the C++
# code too) on vantrel-plot's launcher and module, run by the launcher's
# interpreter. Exits 77 (skipped) when that interpreter has either missing
# (Debian: python3-pyflakes, pycodestyle).
# Usage: lintCheck.sh LAUNCHER SOURCE...
set -euo pipefail
python=$(head -n 1 "$1" | sed -e 's/^#!//' -e 's/ .*//')
shift
if ! "$python" -c "import pyflakes, pycodestyle" 2>/dev/null; then
  echo "pyflakes or pycodestyle is not installed for $python: skipped"
  exit 77
fi
"$python" -m pyflakes "$@"
"$python" -m pycodestyle --max-line-length=120 "$@"
echo "vantrel-plot: pyflakes and pycodestyle clean"
