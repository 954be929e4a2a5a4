// Transition matrices and their companions, one call at a time: the
// side-by-side Chebyshev sums on every path the processor has (216 cells:
// the diagonal and upper triangle of 20 states padded; 400: the whole
// matrix), the engine's matrix of one branch and category (upper triangle
// from the expansions, the rest by detailed balance) beside the entry-by-
// entry matrix of the plain functions, the whole Chebyshev matrix of the
// rate-form posteriors, the exact eigen matrix beyond the expansions'
// interval, one leaf's tip table, and the discrete gamma categories of an
// alpha move (4 for the process, 16 for the posteriors). JTT throughout;
// lengths cycle through fixed values so that nothing is served twice.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "likelihood/computePijComponent.h"
#include "likelihood/sitePatterns.h"
#include "likelihood/tipTables.h"
#include "models/chebyshevAccelerator.h"
#include "models/clenshawKernel.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"

namespace {

const stochasticProcess& jtt() {
  static const stochasticProcess sp = [] {
    const gammaDistribution distribution(0.8, 4);
    const vemAll m(datMatrixHolder::jones);
    const chebyshevAccelerator accelerator(&m, 20, 60, 13, 0.0, 2.0);
    return stochasticProcess(&distribution, &accelerator);
  }();
  return sp;
}

// 64 lengths inside (0, 2), the expansions' interval.
double lengthAt(std::size_t i) { return 0.003 + 0.0271 * static_cast<double>(i % 64); }

std::vector<double> frequencies(const stochasticProcess& sp) {
  std::vector<double> freq(20);
  for (int i = 0; i < 20; ++i) freq[static_cast<std::size_t>(i)] = sp.freq(i);
  return freq;
}

void BM_ClenshawCells(benchmark::State& state) {
  // The JTT expansions' coefficients 0 .. 13 of the first `cells` entries.
  const auto p = static_cast<clenshawKernel::path>(state.range(0));
  const std::size_t cells = static_cast<std::size_t>(state.range(1));
  if (!clenshawKernel::available(p)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const auto& cheb = static_cast<const chebyshevAccelerator&>(*jtt().getPijAccelerator());
  std::vector<double> byOrder(14 * cells);
  Vdouble c;
  for (std::size_t cell = 0; cell < cells; ++cell) {
    cheb.chebft(c, 60, static_cast<int>(cell / 20 % 20), static_cast<int>(cell % 20));
    for (std::size_t l = 0; l < 14; ++l) byOrder[l * cells + cell] = c[l];
  }
  std::vector<double> out(cells);
  std::size_t i = 0;
  for (auto _ : state) {
    const double y = 1.0 - lengthAt(i++);
    benchmark::DoNotOptimize(clenshawKernel::evaluate(p, byOrder.data(), cells, 13, y, out.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClenshawCells)
    ->ArgNames({"path", "cells"})
    ->ArgsProduct({{0, 1, 2, 3}, {216, 400}})
    ->Unit(benchmark::kNanosecond);

void BM_ReversibleMatrix(benchmark::State& state) {
  const stochasticProcess& sp = jtt();
  const std::vector<double> freq = frequencies(sp);
  std::vector<double> m(400);
  std::size_t i = 0;
  for (auto _ : state) {
    fillReversiblePij(sp, freq.data(), 20, lengthAt(i++), m.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReversibleMatrix)->Unit(benchmark::kNanosecond);

void BM_EntryByEntryMatrix(benchmark::State& state) {
  const stochasticProcess& sp = jtt();
  computePijHomSpec m;
  std::size_t i = 0;
  for (auto _ : state) {
    m.fillPij(lengthAt(i++), sp, 20, 0);
    benchmark::DoNotOptimize(m.getPij(3, 1));
  }
}
BENCHMARK(BM_EntryByEntryMatrix)->Unit(benchmark::kNanosecond);

void BM_WholeChebyshevMatrix(benchmark::State& state) {
  const stochasticProcess& sp = jtt();
  std::vector<double> m(400);
  std::size_t i = 0;
  for (auto _ : state) {
    sp.fillPij_t(lengthAt(i++), m.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WholeChebyshevMatrix)->Unit(benchmark::kNanosecond);

void BM_ExactMatrix(benchmark::State& state) {
  // Beyond the interval: the eigen form, one exponential per eigenvalue.
  const stochasticProcess& sp = jtt();
  std::vector<double> m(400);
  std::size_t i = 0;
  for (auto _ : state) {
    sp.fillPij_t(2.0 + lengthAt(i++), m.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ExactMatrix)->Unit(benchmark::kNanosecond);

void BM_TipTable(benchmark::State& state) {
  // One leaf of 150 random amino acids (all 20 codes) and a matrix
  // without key: the table is made at every call.
  static const amino alph;
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  std::string row;
  for (std::size_t pos = 0; pos < 150; ++pos) row += letters[(pos * 7 + pos / 20) % 20];
  sequenceContainer1G sc;
  sc.add(sequence(row, "s0", "", 0, &alph));
  const sitePatterns patterns(sc);
  tipTables tips(sc, patterns);
  tips.setStates(20);
  tips.useSequence(0);
  std::vector<double> m(400);
  const std::vector<double> freq = frequencies(jtt());
  fillReversiblePij(jtt(), freq.data(), 20, 0.1, m.data());
  const tipTables::matrixKey none;
  for (auto _ : state) benchmark::DoNotOptimize(tips.table(1, 0, 0, none, m.data()));
}
BENCHMARK(BM_TipTable)->Unit(benchmark::kNanosecond);

void BM_TipColumns(benchmark::State& state) {
  // The same leaf's table by columns (the eight-lane kernel's layout), with
  // the unknown code "?" among its codes when the argument is 1 (a sum over
  // every state); a new table at every call.
  static const amino alph;
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  std::string row;
  for (std::size_t pos = 0; pos < 150; ++pos) row += letters[(pos * 7 + pos / 20) % 20];
  if (state.range(0) != 0) row[17] = '?';
  sequenceContainer1G sc;
  sc.add(sequence(row, "s0", "", 0, &alph));
  const sitePatterns patterns(sc);
  tipTables tips(sc, patterns);
  tips.setStates(20);
  tips.useSequence(0);
  std::vector<double> m(400);
  const std::vector<double> freq = frequencies(jtt());
  fillReversiblePij(jtt(), freq.data(), 20, 0.1, m.data());
  const tipTables::matrixKey none;
  for (auto _ : state) benchmark::DoNotOptimize(tips.columnTable(1, 0, 0, none, m.data()));
}
BENCHMARK(BM_TipColumns)->ArgName("unknown")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_GammaCategories(benchmark::State& state) {
  const int categories = static_cast<int>(state.range(0));
  gammaDistribution gamma(1.0, categories);
  std::size_t i = 0;
  for (auto _ : state) {
    gamma.setAlpha(0.2 + 0.013 * static_cast<double>(i++ % 256));
    benchmark::DoNotOptimize(gamma.rates(0));
  }
}
BENCHMARK(BM_GammaCategories)->ArgName("categories")->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
