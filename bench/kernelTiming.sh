#!/usr/bin/env bash
# The pruning kernel's builds side by side, on one core: the machine's
# multiply-and-add peaks per lane width, one node update per build with the
# buffers in the first-level cache (64 patterns) and beyond the second-level
# cache (10000; sons 0 two inner sons, 1 a tip and an inner son, 2 two
# tips), and whole-alignment evaluations at 24 x 1000 and 100 x 1000 with
# each build forced through VANTREL_KERNEL. Each figure is the median (and
# the minimum) of the repetitions; an evaluation's multiply-adds are those
# of its inner sons' sums only (n^2 per pattern, category and inner branch;
# tips, scaling and the root's sums are not counted), and its fraction is
# of the median eight-lane peak measured just before it (the machine's
# speed drifts when other work shares it). With a second bench_engine (an
# older build), its evaluations are timed alternately with the first's.
# Usage: bench/kernelTiming.sh [path/to/bench_engine [path/to/older/bench_engine]] [core]
set -euo pipefail
bench=${1:-build/bench/bench/bench_engine}
older=${2:-}
core=${3:-0}
reps=${REPETITIONS:-7}

# run <label> <binary> <filter> [environment...]: name, median, minimum and
# the madd/s counter of every benchmark the filter selects.
run() {
  local label=$1 binary=$2 filter=$3
  shift 3
  env "$@" taskset -c "$core" "$binary" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
    --benchmark_format=csv 2>/dev/null | python3 -c '
import csv, statistics, sys
label = sys.argv[1]
rows = [r for r in csv.reader(sys.stdin) if r]
head = rows[0]
rows = [dict(zip(head, r)) for r in rows[1:]]
runs = {}
for r in rows:
    if r.get("error_occurred") == "true" or r["name"].endswith(("_mean", "_median", "_stddev", "_cv")):
        continue
    runs.setdefault(r["name"], []).append((float(r["real_time"]), r["time_unit"], float(r.get("madd/s") or 0)))
for name, values in runs.items():
    times = sorted(v[0] for v in values)
    madds = statistics.median(v[2] for v in values)
    line = (f"{label:8} {name:62} median {statistics.median(times):9.3f} {values[0][1]}  min {times[0]:9.3f}  "
            f"{madds / 1e9:6.2f} G madd/s")
    peak = float(sys.argv[2] or 0)
    if peak > 0 and "EngineLogLikelihood" in name:
        best = max(v[2] for v in values)
        line += f"  {100 * madds / peak:4.1f} % of the peak (best {100 * best / peak:4.1f} %)"
    if name == "BM_MultiplyAddPeak8":
        line += f"  peak8={madds}"
    print(line)
' "$label" "${peak8:-0}"
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(grep -m1 "model name" /proc/cpuinfo | cut -d: -f2) core $core, load $(cut -d' ' -f1-3 /proc/loadavg)"
peaks=$(run peak "$bench" 'MultiplyAddPeak')
echo "$peaks" | sed 's/  peak8=.*//'
peak8=$(echo "$peaks" | sed -n 's/.*peak8=//p')
# The eight-lane peak again, for the evaluations that follow.
repeak() {
  local line
  line=$(run peak "$bench" 'MultiplyAddPeak8$')
  echo "$line" | sed 's/  peak8=.*//'
  peak8=$(echo "$line" | sed -n 's/.*peak8=//p')
}
run node "$bench" 'KernelNode/patterns:(64|10000)/set:./sons:(0|1|2)'
for set in sse2 avx2 avx512; do
  repeak
  run "$set" "$bench" 'EngineLogLikelihood/taxa:(24|100)/columns:1000/tips:1' VANTREL_KERNEL=$set
done
if [ -n "$older" ]; then
  for round in 1 2; do
    repeak
    run older "$older" 'EngineLogLikelihood/taxa:(24|100)/columns:1000/tips:1'
    repeak
    run "now" "$bench" 'EngineLogLikelihood/taxa:(24|100)/columns:1000/tips:1'
  done
fi
