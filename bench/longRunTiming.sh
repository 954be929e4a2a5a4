#!/usr/bin/env bash
# Steps per second of a long vantrel-rates run as it goes: whether the work
# between blocks (the stopping rule's diagnostics) grows with the samples.
#
# usage: bench/longRunTiming.sh [-d scratch-dir] [-m max-steps] [-t threads]
#                               [-a alignment] path/to/vantrel-rates
#
#   -d  scratch folder (default long-run-timing); the run's files and its
#       time-stamped progress lines (progress.txt) go there
#   -m  the step limit per chain (default 1000000)
#   -t  threads (default 4), for 4 chains
#   -a  the alignment (default MrBayes's example sceloporus.nex, 123 x 1606
#       DNA, from Debian's mrbayes package)
#
# The run: JC, 4 gamma categories, branch-length prior mean 0.1, alpha prior
# mean 1, 4 chains, the default burn-in (10 000 steps), thinning (10) and
# seed, to the stopping rule or the step limit. The sceloporus run has not
# converged by 1 000 000 steps (the PSRF of lnL stays near 1.015), so it
# runs to the limit. It runs on a pseudo-terminal (script), where the
# program shows its progress line after every block of 1000 steps; every line
# gets a time stamp as it comes. The rate at a step count S is the steps per
# chain made between the first lines at or past S - w and S + w (w = S / 10;
# the last line when S + w lies beyond it) divided by the time between them.
# At 10 000 steps (the end of the burn-in) the window starts at the first
# block of sampling, 11 000 to 21 000. Beside it, the processor time (every
# thread's, from /proc) per 1000 steps in the same window: on a machine
# shared with other work the wall time swings with the load, the processor
# time much less, and work that grows with the run shows in both.
set -euo pipefail

scratch=long-run-timing
maxSteps=1000000
threads=4
alignment=/usr/share/doc/mrbayes/examples/sceloporus.nex
while getopts "d:m:t:a:" opt; do
  case $opt in
    d) scratch=$OPTARG ;;
    m) maxSteps=$OPTARG ;;
    t) threads=$OPTARG ;;
    a) alignment=$OPTARG ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
program=$(realpath "$1")
[ -r "$alignment" ] || { echo "longRunTiming: cannot read the alignment $alignment" >&2; exit 1; }
mkdir -p "$scratch"
rm -f "$scratch"/run.*
progress=$scratch/progress.txt

command=("$program" -s "$alignment" -m JC --categories 4 --branch-prior 0.1 --alpha-prior 1 --chains 4
  --threads "$threads" --max-steps "$maxSteps" --prefix "$scratch/run")
echo "command: ${command[*]}"
# one record per progress line: the clock (seconds), the processor time the
# program has used so far (user + system, every thread's, in clock ticks),
# then the line
pidFile=$scratch/pid
rm -f "$pidFile"
script -qfec "echo \$\$ >$(printf '%q' "$pidFile"); exec $(printf '%q ' "${command[@]}") 2>&1 >$(printf '%q' "$scratch/stdout.txt")" /dev/null |
  while IFS= read -r -d $'\r' line; do
    now=$EPOCHREALTIME
    ticks=0
    if [ -s "$pidFile" ] && read -r -a stat <"/proc/$(cat "$pidFile")/stat" 2>/dev/null; then
      ticks=$((stat[13] + stat[14]))
    fi
    printf '%s\t%s\t%s\n' "$now" "$ticks" "${line//$'\e[K'/}"
  done >"$progress"
ticksPerSecond=$(getconf CLK_TCK)

awk -F'\t' -v hz="$ticksPerSecond" '
  { split($3, f, /  +/); steps = -1
    for (i in f) if (f[i] ~ /^step [0-9]+$/) { split(f[i], s, " "); steps = s[2] }
    if (steps < 0) next
    n++; t[n] = $1; cpu[n] = $2 / hz; st[n] = steps }
  function at(target,   i) { for (i = 1; i <= n; i++) if (st[i] >= target) return i; return n }
  function rate(s,   w, a, b, from, to) {
    w = s / 10
    from = s - w; to = s + w
    if (s == 10000) { from = 11000; to = 21000 }
    a = at(from); b = at(to)
    if (b <= a) return "n/a"
    return sprintf("%-17.0f %-23.2f steps %d to %d, %.1f s", (st[b] - st[a]) / (t[b] - t[a]),
                   1000 * (cpu[b] - cpu[a]) / (st[b] - st[a]), st[a], st[b], t[b] - t[a])
  }
  END {
    printf "steps per chain   steps per second  processor s per 1000   window\n"
    printf "%-17s %s\n", "10000", rate(10000)
    printf "%-17s %s\n", "100000", rate(100000)
    if (st[n] >= 1000000) printf "%-17s %s\n", "1000000", rate(1000000)
    printf "last line: %d steps at %.1f s\n", st[n], t[n] - t[1]
  }' "$progress"
tail -n 12 "$scratch/stdout.txt" | grep -E "steps;|took" || true
