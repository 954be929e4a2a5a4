// The maximum-likelihood distance table behind the neighbour-joining start
// trees: the per-position objective (the reference) against the look-up of
// each position's term (likeDistPair), on protein alignments simulated under
// JTT with gamma rates (shape 1) along random trees with fixed seeds. The
// distances are those of the study (tolerance 0.01, at most 2); every
// benchmark checks that both give the same table to the last bit. The
// look-up also runs with the table's rows on 4 threads.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/zorRandom.h"
#include "estimators/distanceTable.h"
#include "estimators/likeDist.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"
#include "simulation/simulateTree.h"
#include "trees/tree.h"

namespace {

const amino& aminoAlphabet() {
  static const amino alph;
  return alph;
}

stochasticProcess jtt() {
  const gammaDistribution distribution(1.0, 4);
  const vemAll m(datMatrixHolder::jones);
  const chebyshevAccelerator accelerator(&m, 20, 60, 13, 0.0, 2.0);
  return stochasticProcess(&distribution, &accelerator);
}

// A random topology built by joining random pairs, branch lengths uniform
// in (0.01, 0.12), and an alignment evolved along it with one of the four
// gamma category rates per column; seeds fixed per size.
sequenceContainer1G simulatedAlignment(int taxa, int length, const stochasticProcess& sp) {
  std::mt19937_64 gen(static_cast<unsigned>(taxa * 100003 + length));
  std::uniform_real_distribution<double> branch(0.01, 0.12);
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
  std::istringstream in("(" + withLength(parts[0]) + "," + withLength(parts[1]) + "," + withLength(parts[2]) + ");");
  dendrix_v1_0_0::tree et;
  et.readPhylipTreeTopology(in);
  std::uniform_int_distribution<int> category(0, sp.categories() - 1);
  Vdouble rates;
  for (int pos = 0; pos < length; ++pos) rates.push_back(sp.rates(category(gen)));
  zorRandom::r = taxa * 7 + length;
  simulateTree sim(et, sp, &aminoAlphabet());
  sim.generate_seqWithRateVector(rates, length);
  return sim.toSeqDataWithoutInternalNodes();
}

// likeDist through its per-position functors.
class referenceDistance : public distanceMethod {
public:
  explicit referenceDistance(const likeDist& d) : _d(d) {}
  double giveDistance(const sequence& s1, const sequence& s2, const Vdouble* weights, double* score) const override {
    return _d.giveDistanceReference(s1, s2, weights, score);
  }

private:
  const likeDist& _d;
};

struct Input {
  stochasticProcess sp;
  sequenceContainer1G sc;
};

const Input& inputOf(int taxa, int length) {
  static std::vector<std::pair<std::int64_t, Input>> made;
  const std::int64_t key = static_cast<std::int64_t>(taxa) * 1000000 + length;
  for (const auto& [k, in] : made)
    if (k == key) return in;
  stochasticProcess sp = jtt();
  sequenceContainer1G sc = simulatedAlignment(taxa, length, sp);
  made.emplace_back(key, Input{std::move(sp), std::move(sc)});
  return made.back().second;
}

// The fast table of each size, to check the reference against.
const VVdouble& lookupTable(int taxa, int length) {
  static std::vector<std::pair<std::int64_t, VVdouble>> made;
  const std::int64_t key = static_cast<std::int64_t>(taxa) * 1000000 + length;
  for (const auto& [k, t] : made)
    if (k == key) return t;
  const Input& in = inputOf(taxa, length);
  const likeDist d(20, in.sp, 0.01, 2.0);
  VVdouble table;
  std::vector<std::string> names;
  giveDistanceTable(&d, in.sc, table, names, nullptr);
  made.emplace_back(key, std::move(table));
  return made.back().second;
}

bool sameBits(const VVdouble& a, const VVdouble& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j)
      if (std::bit_cast<std::uint64_t>(a[i][j]) != std::bit_cast<std::uint64_t>(b[i][j])) return false;
  return true;
}

void BM_DistanceTable(benchmark::State& state) {
  const int taxa = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  const bool reference = state.range(2) == 0;
  const int threads = static_cast<int>(state.range(3));
  const Input& in = inputOf(taxa, length);
  const likeDist fast(20, in.sp, 0.01, 2.0);
  const referenceDistance slow(fast);
  const distanceMethod* const dm = reference ? static_cast<const distanceMethod*>(&slow) : &fast;
  VVdouble table;
  for (auto _ : state) {
    table.clear();
    std::vector<std::string> names;
    giveDistanceTable(dm, in.sc, table, names, nullptr, threads);
    benchmark::DoNotOptimize(table.data());
  }
  if (!sameBits(table, lookupTable(taxa, length))) state.SkipWithError("the two tables differ");
  double sum = 0.0;
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = i + 1; j < table.size(); ++j) sum += table[i][j];
  state.counters["pairs"] = static_cast<double>(taxa) * (taxa - 1) / 2.0;
  state.counters["meanDist"] = sum / (static_cast<double>(taxa) * (taxa - 1) / 2.0);
}
BENCHMARK(BM_DistanceTable)
    ->ArgNames({"taxa", "columns", "lookup", "threads"})
    ->Args({24, 1000, 0, 1})
    ->Args({24, 1000, 1, 1})
    ->Args({24, 1000, 1, 4})
    ->Args({100, 1000, 0, 1})
    ->Args({100, 1000, 1, 1})
    ->Args({100, 1000, 1, 4})
    ->Args({400, 150, 0, 1})
    ->Args({400, 150, 1, 1})
    ->Args({400, 150, 1, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
