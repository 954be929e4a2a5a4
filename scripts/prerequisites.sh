#!/usr/bin/env bash
# The Debian packages this project needs, in one place: every set-up script
# (scripts/run-example.sh, scripts/test.sh, scripts/run-grid.sh, .ci/run)
# calls this to install whatever is absent.
#
# Usage: scripts/prerequisites.sh [--check] GROUP...
#   build     the compiler, cmake, ninja, GoogleTest, Google Benchmark, CLI11
#             and the NEXUS Class Library (everything the build needs)
#   plot      Python 3 with matplotlib, numpy and pandas (vantrel-plot, the
#             workflow's aggregation and their tests), and dendropy (the test
#             that reads vantrel-rates' trees back through another program)
#   workflow  snakemake (grids of studies and the workflow's tests)
#   all       the three groups
#   slurm     SLURM's daemons and commands and munge (slurm-wlm, munge), only
#             for the test of the workflow on a real single-node SLURM
#   --check   only list what is missing (one package a line on stdout) and
#             end with status 1 if anything is; install nothing
#
# The Python packages are checked on the interpreter named by
# VANTREL_PYTHON (default: the system's /usr/bin/python3).
# Installing needs root (or sudo without a password); otherwise the missing
# packages and the command that installs them are printed and the status is 1.
set -euo pipefail

check_only=0
groups=()
for arg in "$@"; do
  case "$arg" in
    --check) check_only=1 ;;
    build | plot | workflow | slurm) groups+=("$arg") ;;
    all) groups+=(build plot workflow) ;;
    *) echo "usage: $0 [--check] build|plot|workflow|slurm|all ..." >&2; exit 2 ;;
  esac
done
[ "${#groups[@]}" -gt 0 ] || { echo "usage: $0 [--check] build|plot|workflow|slurm|all ..." >&2; exit 2; }

python=${VANTREL_PYTHON:-/usr/bin/python3}
need=()
add() { case " ${need[*]-} " in *" $1 "*) ;; *) need+=("$1") ;; esac; }
has_header() { [ -f "/usr/include/$1" ]; }
has_module() { [ -x "$python" ] && "$python" -c "import $1" >/dev/null 2>&1; }

for group in "${groups[@]}"; do
  case "$group" in
    build)
      command -v cmake >/dev/null 2>&1 || add cmake
      command -v ninja >/dev/null 2>&1 || add ninja-build
      command -v g++ >/dev/null 2>&1 || add g++
      has_header gtest/gtest.h || add libgtest-dev
      has_header gmock/gmock.h || add libgmock-dev
      has_header benchmark/benchmark.h || add libbenchmark-dev
      has_header CLI/CLI.hpp || add libcli11-dev
      has_header ncl/nxsreader.h || add libncl-dev
      has_header eigen3/Eigen/Core || add libeigen3-dev
      ;;
    plot)
      [ -x "$python" ] || add python3
      has_module matplotlib || add python3-matplotlib
      has_module numpy || add python3-numpy
      has_module pandas || add python3-pandas
      has_module dendropy || add python3-dendropy
      ;;
    workflow)
      command -v snakemake >/dev/null 2>&1 || add snakemake
      ;;
    slurm)
      for daemon in slurmctld slurmd sbatch; do
        command -v "$daemon" >/dev/null 2>&1 || [ -x "/usr/sbin/$daemon" ] || add slurm-wlm
      done
      command -v munged >/dev/null 2>&1 || [ -x /usr/sbin/munged ] || add munge
      ;;
  esac
done

[ "${#need[@]}" -gt 0 ] || exit 0

if [ "$check_only" -eq 1 ]; then
  printf '%s\n' "${need[@]}"
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
  as_root=(sudo -n)
else
  echo "Missing packages: ${need[*]}" >&2
  echo "Install them as root with: apt-get update && apt-get install -y ${need[*]}" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: ${need[*]} (no apt-get here: install them with your system's package manager)" >&2
  exit 1
fi

echo "Installing missing packages: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
