// The per-site accumulation of one sample's rate posteriors: 1000 sites x 16
// categories, the category rates shared by all sites (binned once per sample)
// or given to every site on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/siteRatePosterior.h"
#include "common/zorRandom.h"

namespace {

constexpr int sites = 1000;
constexpr int categories = 16;
constexpr int shapes = 8;

// Category rates of `shapes` samples, spread as gamma categories of shapes
// from about 0.3 to 3 are (mean 1), and per-site probabilities (fixed seed).
struct sampleSet {
  std::vector<Vdouble> rates;
  std::vector<std::vector<double>> probabilities;  // [shape][site * categories + k]

  sampleSet() : rates(shapes, Vdouble(categories)), probabilities(shapes, std::vector<double>(sites * categories)) {
    zorRandom::r = 7;
    for (int s = 0; s < shapes; ++s) {
      const double spread = 0.8 + 0.3 * s;
      for (int k = 0; k < categories; ++k) rates[s][k] = std::exp(spread * ((k + 0.5) / categories - 0.6) * 4.0);
      for (int site = 0; site < sites; ++site) {
        double total = 0.0;
        double* p = &probabilities[s][site * categories];
        for (int k = 0; k < categories; ++k) total += p[k] = zorRandom::giveUniformFraction() + 1e-3;
        for (int k = 0; k < categories; ++k) p[k] /= total;
      }
    }
  }
};

void BM_siteRatePosteriorSharedBins(benchmark::State& state) {
  const sampleSet set;
  std::vector<siteRatePosterior> posteriors(sites);
  int s = 0;
  for (auto _ : state) {
    const siteRatePosterior::categoryBins bins(set.rates[s]);
    for (int site = 0; site < sites; ++site) posteriors[site].addSample(bins, &set.probabilities[s][site * categories]);
    s = (s + 1) % shapes;
  }
  benchmark::DoNotOptimize(posteriors.data());
  state.counters["sites"] = sites;
  state.counters["ns/site"] = benchmark::Counter(static_cast<double>(sites) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_siteRatePosteriorSharedBins)->Unit(benchmark::kMicrosecond);

void BM_siteRatePosteriorPerSiteRates(benchmark::State& state) {
  const sampleSet set;
  std::vector<siteRatePosterior> posteriors(sites);
  Vdouble probabilities(categories);
  int s = 0;
  for (auto _ : state) {
    for (int site = 0; site < sites; ++site) {
      const double* p = &set.probabilities[s][site * categories];
      probabilities.assign(p, p + categories);
      posteriors[site].addSample(set.rates[s], probabilities);
    }
    s = (s + 1) % shapes;
  }
  benchmark::DoNotOptimize(posteriors.data());
}
BENCHMARK(BM_siteRatePosteriorPerSiteRates)->Unit(benchmark::kMicrosecond);

}  // namespace
