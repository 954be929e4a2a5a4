#!/usr/bin/env bash
# Installs what the build and the tests need when it is absent
# (scripts/prerequisites.sh), builds the program and runs the whole test suite: the release build, then
# the build with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# tests of chains and of likelihood blocks on threads (label `threads`) in a
# ThreadSanitizer build.
# Usage: scripts/test.sh [release|debug|tsan|all]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
which=${1:-all}
case "$which" in release | debug | tsan | all) ;; *) echo "usage: $0 [release|debug|tsan|all]" >&2; exit 2 ;; esac

scripts/prerequisites.sh build
# Without matplotlib, pandas or snakemake (and no root to install them) the
# tests that need them are skipped.
scripts/prerequisites.sh plot workflow || echo "The plot and workflow tests will be skipped." >&2

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

# Only the threaded tests are built and run under ThreadSanitizer.
run_tsan() {
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs" --target common_thread_tests likelihood_thread_tests mcmc_thread_tests \
    posterior_run_tests trees_thread_tests estimators_thread_tests search_thread_tests rates_checkpoint_tests
  ctest --preset tsan -j "$jobs" -L threads
}

case "$which" in
  release) run_preset release ;;
  debug) run_preset debug ;;
  tsan) run_tsan ;;
  all) run_preset release; run_preset debug; run_tsan ;;
  *) echo "usage: $0 [release|debug|tsan|all]" >&2; exit 2 ;;
esac
