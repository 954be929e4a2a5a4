// Likelihood kernels: the engine against the per-position reference on
// random trees and alignments of several sizes (fixed seeds), the rate-form
// posteriors of one sample, one node update per build of the kernel, the
// memory of a chain's evaluations on large alignments, and the machine's
// multiply-and-add peaks for the same kind of arithmetic (separate multiply
// and add): two lanes per SSE2 vector, four per AVX2 vector and eight per
// AVX-512 vector, as the kernel's three builds use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"
#include "likelihood/pruningKernel.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

#include "randomInput.h"

namespace {

using benchInput::Input;
using benchInput::makeInput;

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
  // As a chain's candidates: a kept state (a fourth copy of the tree), then
  // three copies whose lengths differ in the last digits, used in turn. The
  // kept buffers are never overwritten and no call finds a node of the call
  // before it to reuse, while the matrix memo holds all three sets of
  // lengths. Every call thus runs the whole pruning recursion, with cached
  // matrices.
  std::vector<dendrix_v1_0_0::tree> trees(4, in.et);
  for (std::size_t k = 0; k < trees.size(); ++k)
    trees[k].multipleAllBranchesByFactor(1.0 + 1e-9 * static_cast<double>(k));
  for (int pass = 0; pass < 2; ++pass) {
    benchmark::DoNotOptimize(engine.treeLogLikelihood(trees[3], in.sp));
    engine.keep();
  }
  trees.pop_back();
  for (const dendrix_v1_0_0::tree& et : trees) benchmark::DoNotOptimize(engine.treeLogLikelihood(et, in.sp));
  std::size_t turn = 0;
  const std::uint64_t computedBefore = engine.nodesComputed();
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.treeLogLikelihood(trees[turn], in.sp));
    turn = (turn + 1) % trees.size();
  }
  setCounters(state, in, 4);
  // Inner-node buffers computed per call (all categories each): every inner
  // node when nothing was reused.
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(engine.nodesComputed() - computedBefore),
                                               benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EngineLogLikelihood)
    ->ArgNames({"taxa", "columns", "tips"})
    ->Args({6, 150, 1})
    ->Args({24, 1000, 1})
    ->Args({24, 1000, 0})
    ->Args({100, 1000, 1})
    ->Unit(benchmark::kMillisecond);

// The memory of a chain's evaluations on a large alignment (run alone and
// read the peak resident size, e.g. with /usr/bin/time -f %M): a first state
// kept, then per iteration a move that changes every node (all branches
// scaled, rejected) and a move of one branch (kept). candidates: -1 the
// store's automatic pool, 1 one candidate buffer per inner node (two full
// sets of partial likelihoods, as a double-buffered store holds).
void BM_EngineMemory(benchmark::State& state) {
  const Input in = makeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  likelihoodEngine::options o;
  const int inner = in.et.getNodesNum() - in.sc.numberOfSeqs();
  o.candidateBuffers = state.range(2) < 0 ? -1 : inner;
  likelihoodEngine engine(in.sc, o);
  dendrix_v1_0_0::tree kept = in.et;
  engine.keep();
  benchmark::DoNotOptimize(engine.treeLogLikelihood(kept, in.sp));
  engine.keep();
  std::vector<dendrix_v1_0_0::tree::nodeP> leaves;
  int turn = 0;
  for (auto _ : state) {
    dendrix_v1_0_0::tree scaled = kept;
    scaled.multipleAllBranchesByFactor(1.01);
    benchmark::DoNotOptimize(engine.treeLogLikelihood(scaled, in.sp));
    kept.getAllLeaves(leaves, kept.getRoot());
    dendrix_v1_0_0::tree::nodeP leaf = leaves[static_cast<std::size_t>(turn++) % leaves.size()];
    leaf->setDisToFather(leaf->dis2father() * 1.05);
    benchmark::DoNotOptimize(engine.treeLogLikelihood(kept, in.sp));
    engine.keep();
  }
  const double patterns = engine.patterns().patternCount();
  state.counters["patterns"] = patterns;
  state.counters["buffers"] = static_cast<double>(engine.partialBuffersHeld());
  state.counters["innerNodes"] = inner;
  state.counters["MBperBuffer"] = 4.0 *
                                  (pruningKernel::bufferSize(static_cast<int>(patterns), 20) * 8.0 +
                                   pruningKernel::paddedPatterns(static_cast<int>(patterns)) * 4.0) /
                                  1e6;
}
BENCHMARK(BM_EngineMemory)
    ->ArgNames({"taxa", "columns", "candidates"})
    ->ArgsProduct({{100, 400}, {10000}, {-1, 1}})
    ->ArgsProduct({{20}, {200000}, {-1, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_ReferenceLogLikelihood(benchmark::State& state) {
  const Input in = makeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state)
    benchmark::DoNotOptimize(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(in.et, in.sc, in.sp));
}
BENCHMARK(BM_ReferenceLogLikelihood)
    ->ArgNames({"taxa", "columns"})
    ->Args({6, 150})
    ->Args({24, 1000})
    ->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_EnginePosteriors16)
    ->ArgNames({"taxa", "columns"})
    ->Args({6, 150})
    ->Args({24, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_TransitionMatrices(benchmark::State& state) {
  // The model calls of one whole-alignment evaluation of 6 taxa (9 branches,
  // 4 categories, upper triangles): the share the kernel cannot remove.
  const stochasticProcess sp = benchInput::jtt(4);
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

// One node update of 20 states on aligned buffers of `patterns` patterns and
// one category, on the given build: "ii" two inner sons, "ti" a tip and an
// inner son, "tt" two tips. Small pattern counts stay in the first-level
// cache and measure the arithmetic; large ones add the memory traffic.
void BM_KernelNode(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  const auto set = static_cast<pruningKernel::instructionSet>(state.range(1));
  const int kind = static_cast<int>(state.range(2));
  if (!pruningKernel::supported(set)) {
    state.SkipWithError("the processor cannot run this build");
    return;
  }
  const pruningKernel::instructionSet before = pruningKernel::activeInstructionSet();
  pruningKernel::useInstructionSet(set);
  constexpr int n = 20;
  constexpr int codes = 25;
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(0.1, 1.0);
  const std::size_t size = pruningKernel::bufferSize(patterns, n);
  const std::size_t padded = pruningKernel::paddedPatterns(patterns);
  pruningKernel::alignedBuffer a(size), b(size), parent(size);
  for (std::size_t i = 0; i < size; ++i) {
    a.data()[i] = unit(gen);
    b.data()[i] = unit(gen);
  }
  std::vector<double> m1(n * n), m2(n * n), sums(codes * n), columns(pruningKernel::tipColumnsSize(n, codes));
  for (double& x : m1) x = unit(gen);
  for (double& x : m2) x = unit(gen);
  for (double& x : sums) x = unit(gen);
  pruningKernel::tipColumns(n, codes, sums.data(), columns.data());
  std::vector<int> zero(padded, 0), scale(padded), tipCodes(padded);
  std::uniform_int_distribution<int> code(0, codes - 1);
  for (int& c : tipCodes) c = code(gen);
  pruningKernel::son sons[2];
  const pruningKernel::alignedBuffer* inner[2] = {&a, &b};
  const double* matrices[2] = {m1.data(), m2.data()};
  for (int s = 0; s < 2; ++s) {
    sons[s].matrix = matrices[s];
    const bool tip = (kind == 2) || (kind == 1 && s == 0);
    if (tip) {
      sons[s].tipCodes = tipCodes.data();
      // Both layouts: the eight-lane build takes the columns, the others
      // the rows, as the engine gives them.
      sons[s].tipSums = sums.data();
      sons[s].tipColumns = columns.data();
      sons[s].tipCodeCount = codes;
    } else {
      sons[s].partials = inner[s]->data();
      sons[s].scale = zero.data();
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(pruningKernel::updatePartials(n, patterns, sons, 2, true, parent.data(), scale.data()));
    benchmark::ClobberMemory();
  }
  pruningKernel::useInstructionSet(before);
  const double innerSons = kind == 0 ? 2.0 : (kind == 1 ? 1.0 : 0.0);
  state.counters["madd/s"] = benchmark::Counter(innerSons * n * n * static_cast<double>(patterns),
                                                benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(pruningKernel::name(set));
}
BENCHMARK(BM_KernelNode)
    ->ArgNames({"patterns", "set", "sons"})
    ->ArgsProduct({{64, 1000, 10000}, {0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

typedef double pair __attribute__((vector_size(16)));
typedef double quad __attribute__((vector_size(32)));
typedef double oct __attribute__((vector_size(64)));

// Twelve independent chains acc = acc * m + a (one multiply and one add
// each). A link is a multiply and then an add, about 3 cycles each; at two
// multiplies and two adds a cycle, 12 chains in flight cover that latency.
// The chains are locals, not an array whose address escapes, so they stay
// in registers (through memory, every link would also pay a store and a
// reload, and the loop would measure that instead). 12 accumulators and 2
// constants fit the 16 vector registers; without -ffast-math the compiler
// cannot merge the rounds.
template <typename V>
inline __attribute__((always_inline)) void multiplyAddChains(V& a0, V& a1, V& a2, V& a3, V& a4, V& a5, V& a6, V& a7,
                                                             V& a8, V& a9, V& a10, V& a11, V m, V a, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    a0 = a0 * m + a;
    a1 = a1 * m + a;
    a2 = a2 * m + a;
    a3 = a3 * m + a;
    a4 = a4 * m + a;
    a5 = a5 * m + a;
    a6 = a6 * m + a;
    a7 = a7 * m + a;
    a8 = a8 * m + a;
    a9 = a9 * m + a;
    a10 = a10 * m + a;
    a11 = a11 * m + a;
  }
}

constexpr int peakRounds = 4096;

template <typename V>
inline __attribute__((always_inline)) double runChains(V start, V m, V a) {
  V a0 = start, a1 = start + 1e-3, a2 = start + 2e-3, a3 = start + 3e-3, a4 = start + 4e-3, a5 = start + 5e-3;
  V a6 = start - 1e-3, a7 = start - 2e-3, a8 = start - 3e-3, a9 = start - 4e-3, a10 = start - 5e-3, a11 = start - 6e-3;
  multiplyAddChains(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, m, a, peakRounds);
  const V sum = ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)) + ((a8 + a9) + (a10 + a11));
  double total = 0.0;
  for (std::size_t i = 0; i < sizeof(V) / sizeof(double); ++i) total += sum[i];
  return total;
}

// noipa: the compiler must not find out that a call has no side effects and
// hoist it out of the timing loop.
__attribute__((noipa)) double pairChains() {
  return runChains(pair{1.0, 1.0}, pair{0.999999, 0.999999}, pair{1e-6, 1e-6});
}

__attribute__((target("avx2"), noipa)) double quadChains() {
  return runChains(quad{1.0, 1.0, 1.0, 1.0}, quad{0.999999, 0.999999, 0.999999, 0.999999},
                   quad{1e-6, 1e-6, 1e-6, 1e-6});
}

__attribute__((target("avx512f"), noipa)) double octChains() {
  const oct one = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  return runChains(one, one * 0.999999, one * 1e-6);
}

void BM_MultiplyAddPeak(benchmark::State& state) {
  // Two lanes per SSE2 vector, as in the kernel's baseline build.
  for (auto _ : state) benchmark::DoNotOptimize(pairChains());
  state.counters["madd/s"] = benchmark::Counter(peakRounds * 12.0 * 2.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MultiplyAddPeak);

void BM_MultiplyAddPeak4(benchmark::State& state) {
  // Four lanes per AVX2 vector, as in the kernel's AVX2 build; still a
  // separate multiply and add (no fused multiply-add).
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(quadChains());
  state.counters["madd/s"] = benchmark::Counter(peakRounds * 12.0 * 4.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MultiplyAddPeak4);

void BM_MultiplyAddPeak8(benchmark::State& state) {
  // Eight lanes per AVX-512 vector, as in the kernel's AVX-512 build.
  if (!__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("the processor has no AVX-512");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(octChains());
  state.counters["madd/s"] = benchmark::Counter(peakRounds * 12.0 * 8.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MultiplyAddPeak8);

}  // namespace
