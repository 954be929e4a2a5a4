#!/usr/bin/env bash
# The libraries of src/ are layered in the order the build lists them: a file
# of one library includes only from its own folder and the folders before
# it, nothing below src/apps includes from src/apps, and every folder of src/
# is in the list. With --self-test it first checks, on a small tree of its
# own, that a file including from a folder above its own is refused.
# Usage: includeLayersCheck.sh SOURCE_DIR "LAYER LAYER ..." [--self-test SCRATCH_DIR]
set -euo pipefail

# check SRC_DIR LAYERS: prints every include that breaks the layering and
# ends with status 1 if there is one.
check() {
  local src=$1 i
  local -a order
  read -r -a order <<<"$2"
  local -A rank=()
  for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
  local broken=0 folder file line target
  for folder in "$src"/*/; do
    folder=$(basename "$folder")
    [ "$folder" = apps ] && continue
    if [ -z "${rank[$folder]+set}" ]; then
      echo "src/$folder is not in the list of libraries: $2" >&2
      broken=1
      continue
    fi
    while IFS= read -r line; do
      file=${line%%:*}
      target=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]+"([^/"]+)\/.*/\1/' <<<"$line")
      if [ "$target" = apps ] || { [ -n "${rank[$target]+set}" ] && [ "${rank[$target]}" -gt "${rank[$folder]}" ]; }; then
        echo "${line#"$src"/} includes from $target, which is above $folder" >&2
        broken=1
      fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$src/$folder" || true)
  done
  return $broken
}

source_dir=$1
layers=${2//;/ }
if [ "${3:-}" = --self-test ]; then
  scratch=$4
  rm -rf "$scratch"
  mkdir -p "$scratch/src/low" "$scratch/src/high" "$scratch/src/apps"
  printf '#include "low/a.h"\n' >"$scratch/src/high/b.cpp"
  printf '#include "high/b.h"\n' >"$scratch/src/apps/c.cpp"
  check "$scratch/src" "low high" 2>/dev/null || { echo "FAIL: a well layered tree was refused" >&2; exit 1; }
  printf '#include "common/x.h"\n#include "high/b.h"\n' >"$scratch/src/low/a.cpp"
  if message=$(check "$scratch/src" "low high" 2>&1); then
    echo "FAIL: low/a.cpp includes from high and was not refused" >&2
    exit 1
  fi
  [ "$message" = "low/a.cpp:2:#include \"high/b.h\" includes from high, which is above low" ] ||
    { echo "FAIL: the refusal said: $message" >&2; exit 1; }
  printf '#include "apps/c.h"\n' >"$scratch/src/low/a.cpp"
  check "$scratch/src" "low high" 2>/dev/null && { echo "FAIL: an include from apps was not refused" >&2; exit 1; }
  mkdir -p "$scratch/src/stray"
  rm "$scratch/src/low/a.cpp"
  check "$scratch/src" "low high" 2>/dev/null && { echo "FAIL: a folder out of the list was not refused" >&2; exit 1; }
fi
check "$source_dir/src" "$layers"
