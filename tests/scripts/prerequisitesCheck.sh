#!/usr/bin/env bash
# scripts/prerequisites.sh: with the tools out of PATH and no Python it names
# every package a fresh machine lacks, installs nothing (--check) and ends
# with status 1; a wrong group is a usage error; and the packages of the
# README's manual installation are exactly those the helper installs.
# Usage: prerequisitesCheck.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
scratch=$2
helper="$source_dir/scripts/prerequisites.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/bin"
for tool in bash id sed head cat; do ln -s "$(command -v "$tool")" "$scratch/bin/$tool"; done

status=0
missing=$(PATH="$scratch/bin" VANTREL_PYTHON="$scratch/no-python" bash "$helper" --check all) || status=$?
[ "$status" -eq 1 ] || fail "--check with packages missing ended with status $status, not 1"
for package in cmake ninja-build g++ python3 python3-matplotlib python3-numpy python3-pandas snakemake; do
  grep -qx -- "$package" <<<"$missing" || fail "--check did not name $package; it said: $missing"
done
[ "$(sort <<<"$missing" | uniq -d)" = "" ] || fail "--check named a package twice: $missing"

status=0
bash "$helper" --check nonsense >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown group ended with status $status, not 2"
status=0
bash "$helper" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "no group ended with status $status, not 2"

# Every package the helper can install, against the README's apt-get lines.
helper_packages=$(grep -o 'add [a-z0-9+.-]*' "$helper" | sed 's/^add //' | sort -u)
readme_packages=$(grep '^apt-get' "$source_dir/README.md" | tr ' ' '\n' |
  grep -v -e '^apt-get$' -e '^update$' -e '^install$' -e '^-y$' -e '^&&$' -e '^$' | sort -u)
# python3 itself is part of every Debian system the README speaks of.
readme_packages=$(printf '%s\npython3\npython3-numpy\n' "$readme_packages" | sort -u)
[ "$helper_packages" = "$readme_packages" ] ||
  fail "the README's installation lists $(echo $readme_packages), the helper $(echo $helper_packages)"
echo "prerequisites helper: ok"
