// Likelihood kernels: the engine against the per-position reference on
// random trees and alignments of several sizes (fixed seeds), the rate-form
// posteriors of one sample, and the machine's multiply-and-add peak for the
// same kind of arithmetic (separate multiply and add, two lanes per SSE2
// vector, as the kernel of the baseline build uses; the AVX2 build of the
// kernel has four).
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

namespace {

struct Input {
  dendrix_v1_0_0::tree et;
  sequenceContainer1G sc;
  stochasticProcess sp;
};

const amino& aminoAlphabet() {
  static const amino alph;
  return alph;
}

stochasticProcess jtt(int categories) {
  const gammaDistribution distribution(0.8, categories);
  const vemAll m(datMatrixHolder::jones);
  const chebyshevAccelerator accelerator(&m, 20, 60, 13, 0.0, 2.0);
  return stochasticProcess(&distribution, &accelerator);
}

// A random binary topology (trifurcating root), branch lengths in (0.02, 0.3),
// and random amino-acid columns; seed fixed per size.
Input makeInput(int taxa, int length) {
  std::mt19937_64 gen(static_cast<unsigned>(taxa * 100003 + length));
  std::uniform_real_distribution<double> branch(0.02, 0.3);
  std::vector<std::string> parts;
  for (int i = 0; i < taxa; ++i) parts.push_back("s" + std::to_string(i));
  const auto withLength = [&](const std::string& s) { return s + ":" + std::to_string(branch(gen)); };
  while (parts.size() > 3) {
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    const std::size_t a = pick(gen);
    const std::string first = parts[a];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
    std::uniform_int_distribution<std::size_t> pick2(0, parts.size() - 1);
    std::string& second = parts[pick2(gen)];
    second = "(" + withLength(first) + "," + withLength(second) + ")";
  }
  std::string text = "(" + withLength(parts[0]) + "," + withLength(parts[1]) + "," + withLength(parts[2]) + ");";
  std::istringstream in(text);
  dendrix_v1_0_0::tree et;
  et.readPhylipTreeTopology(in);
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  sequenceContainer1G sc;
  for (int i = 0; i < taxa; ++i) {
    std::string row;
    for (int pos = 0; pos < length; ++pos) row += letters[letter(gen)];
    sc.add(sequence(row, "s" + std::to_string(i), "", i, &aminoAlphabet()));
  }
  return {et, sc, jtt(4)};
}

void setCounters(benchmark::State& state, const Input& in, int categories) {
  // Multiply-adds of the inner-son sums (n^2 per pattern, category and
  // inner branch); tip sons cost n multiplies per pattern on top.
  const likelihoodEngine probe(in.sc);
  const double patterns = probe.patterns().patternCount();
  const double innerBranches = in.et.getNodesNum() - 1 - in.sc.numberOfSeqs();
  const double madd = 400.0 * patterns * categories * innerBranches;
  state.counters["patterns"] = patterns;
  state.counters["madd/s"] = benchmark::Counter(madd, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EngineLogLikelihood(benchmark::State& state) {
  const Input in = makeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  likelihoodEngine::options o;
  o.tipLookup = state.range(2) != 0;
  likelihoodEngine engine(in.sc, o);
  for (auto _ : state) benchmark::DoNotOptimize(engine.treeLogLikelihood(in.et, in.sp));
  setCounters(state, in, 4);
}
BENCHMARK(BM_EngineLogLikelihood)
    ->ArgNames({"taxa", "columns", "tips"})
    ->Args({6, 150, 1})
    ->Args({24, 1000, 1})
    ->Args({24, 1000, 0})
    ->Args({100, 1000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReferenceLogLikelihood(benchmark::State& state) {
  const Input in = makeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state)
    benchmark::DoNotOptimize(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(in.et, in.sc, in.sp));
}
BENCHMARK(BM_ReferenceLogLikelihood)->ArgNames({"taxa", "columns"})->Args({6, 150})->Args({24, 1000})->Unit(benchmark::kMillisecond);

void BM_EnginePosteriors16(benchmark::State& state) {
  const Input in = makeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const gammaDistribution g(0.8, 16);
  Vdouble rates;
  for (int j = 0; j < 16; ++j) rates.push_back(g.rates(j));
  likelihoodEngine engine(in.sc);
  VVdouble L;
  for (auto _ : state) {
    engine.positionLikelihoods(in.et, in.sp, rates, L);
    benchmark::DoNotOptimize(L.data());
  }
}
BENCHMARK(BM_EnginePosteriors16)->ArgNames({"taxa", "columns"})->Args({6, 150})->Args({24, 1000})->Unit(benchmark::kMillisecond);

void BM_TransitionMatrices(benchmark::State& state) {
  // The model calls of one whole-alignment evaluation of 6 taxa (9 branches,
  // 4 categories, upper triangles): the share the kernel cannot remove.
  const stochasticProcess sp = jtt(4);
  double sink = 0.0;
  for (auto _ : state) {
    for (int b = 0; b < 36; ++b) {
      const double t = 0.01 + 0.02 * b;
      for (int i = 0; i < 20; ++i) {
        for (int j = i; j < 20; ++j) sink += sp.Pij_t(i, j, t);
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["calls/s"] = benchmark::Counter(36.0 * 210.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TransitionMatrices)->Unit(benchmark::kMicrosecond);

typedef double pair __attribute__((vector_size(16)));

void BM_MultiplyAddPeak(benchmark::State& state) {
  // Twelve independent chains acc = acc * m + a (one multiply and one add
  // each, two lanes): enough to cover the latencies, so the loop runs at
  // the core's throughput for separate multiplies and adds.
  pair acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = pair{1.0 + i * 1e-3, 1.0 - i * 1e-3};
  const pair m = {0.999999, 0.999999};
  const pair a = {1e-6, 1e-6};
  constexpr int rounds = 4096;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < 12; ++i) acc[i] = acc[i] * m + a;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.counters["madd/s"] = benchmark::Counter(rounds * 12.0 * 2.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MultiplyAddPeak);

}  // namespace
