// Kernels of the common services: the generator's draws, the incomplete gamma
// function and the 20 x 20 symmetric eigen-decomposition.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/numRec.h"
#include "common/zorRandom.h"

// Times three numeric routines one by one on fixed inputs, passing each result to DoNotOptimize so
// the compiler cannot drop the call.
static void BM_uniformFraction(benchmark::State& state) {
  zorRandom::r = 2;
  for (auto _ : state) benchmark::DoNotOptimize(zorRandom::giveUniformFraction());
}
BENCHMARK(BM_uniformFraction);

static void BM_gammp(benchmark::State& state) {
  double x = 0.01;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gammp(0.7, x));
    // Grows x by 1% a call, from 0.01 past 10 in about 695 calls, then restarts, so the time
    // averages over small and large arguments.
    x = x < 10.0 ? x * 1.01 : 0.01;
  }
}
BENCHMARK(BM_gammp);

static void BM_jacobi20(benchmark::State& state) {
  VVdouble base(20, Vdouble(20));
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j <= i; ++j) base[i][j] = base[j][i] = std::cos(1.0 + i * 20 + j);
  VVdouble v(20, Vdouble(20));
  Vdouble d(20);
  for (auto _ : state) {
    // A fresh copy gives every round the same symmetric matrix even if the solver overwrites its
    // argument; the copying is timed too.
    VVdouble a = base;
    benchmark::DoNotOptimize(MyJacobi(a, v, d));
  }
}
BENCHMARK(BM_jacobi20);
