#include "analysis/runningAutocovariance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "analysis/scaleReduction.h"
#include "common/checkpointFile.h"
#include "common/zorRandom.h"

namespace {

double normalDeviate() {
  constexpr double pi = 3.14159265358979323846;
  const double u = 1.0 - zorRandom::giveUniformFraction();
  const double v = zorRandom::giveUniformFraction();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * v);
}

// AR(1) around `level` with innovations of sd `scale`, and a first value
// `start` away from the level (a trace that settles, as lnL after a burn-in).
Vdouble ar1Trace(std::size_t n, double phi, double level, double scale, double start) {
  Vdouble x(n);
  double state = start;
  for (std::size_t i = 0; i < n; ++i) {
    state = phi * state + scale * normalDeviate();
    x[i] = level + state;
  }
  return x;
}

// The sample variance as scaleReduction computes it.
double batchVariance(const Vdouble& x) {
  double sum = 0.0;
  for (const double v : x) sum += v;
  const double mean = sum / static_cast<double>(x.size());
  double squares = 0.0;
  for (const double v : x) squares += (v - mean) * (v - mean);
  return squares / static_cast<double>(x.size() - 1);
}

Vdouble prefix(const Vdouble& x, std::size_t n) { return Vdouble(x.begin(), x.begin() + static_cast<long>(n)); }

}  // namespace

// Fed block by block, the running figures agree with the batch ones on the
// same samples at every block: the ESS to 1e-9 relative (where no decision
// of the estimator lies within rounding of zero), the bound above the batch
// ESS and within 1e-6 of it, the mean and variance to 1e-12. The traces
// include slow mixing (truncation lags past the first 64), antithetic
// correlation, a level far from zero and a start far from the level (the
// shift is renewed), and very short prefixes.
TEST(runningAutocovarianceTest, RunningFiguresAgreeWithTheBatchOnesAtEveryBlock) {
  struct traceCase {
    double phi, level, scale, start;
    std::size_t n, block;
  };
  const std::vector<traceCase> cases = {
      {0.0, 0.0, 1.0, 0.0, 3000, 7},        {0.5, 5.0, 0.1, 0.0, 3000, 100},
      {0.9, -13900.0, 3.0, 80.0, 6000, 100}, {0.995, 0.3, 0.01, 0.0, 20000, 500},
      {-0.4, 1e3, 1.0, 0.0, 3000, 50},       {0.99, 40.0, 1.0, -300.0, 12000, 250}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const traceCase& tc = cases[c];
    SCOPED_TRACE(c);
    zorRandom::r = zorRandom::streamSeed(23, c);
    const Vdouble full = ar1Trace(tc.n, tc.phi, tc.level, tc.scale, tc.start);
    runningAutocovariance running;
    std::size_t proven = 0;
    std::size_t checks = 0;
    for (std::size_t n = 1; n <= tc.n; n = n < 10 ? n + 1 : n + tc.block) {
      const Vdouble trace = prefix(full, n);
      running.update(trace);
      const runningAutocovariance::essBound bound = running.effectiveSampleSizeGrowing(trace);
      const double batch = effectiveSampleSize::ofTrace(trace);
      ++checks;
      ASSERT_EQ(running.size(), n);
      double sum = 0.0;
      for (const double v : trace) sum += v;
      EXPECT_NEAR(running.mean(), sum / static_cast<double>(n), 1e-12 * (std::fabs(tc.level) + tc.scale));
      if (n >= 2) {
        EXPECT_NEAR(running.variance(), batchVariance(trace), 1e-10 * batchVariance(trace)) << n;
      }
      if (!bound.proven) continue;
      ++proven;
      EXPECT_GE(bound.upper, batch) << n;
      if (bound.cutWithin) {
        EXPECT_NEAR(bound.ess, batch, 1e-9 * batch) << n;
        EXPECT_LE(bound.upper, batch * (1.0 + 1e-6)) << n;
      }
    }
    EXPECT_GT(proven, checks * 9 / 10);
    EXPECT_LE(running.lags(), runningAutocovariance::maxLags);
  }
}

TEST(runningAutocovarianceTest, DegenerateTraces) {
  // constant: ESS 0 exactly, proven, at every length
  runningAutocovariance constant;
  Vdouble flat;
  for (int i = 0; i < 300; ++i) {
    flat.push_back(0.25);
    constant.update(flat);
    const auto bound = constant.effectiveSampleSize(flat);
    EXPECT_TRUE(bound.proven);
    EXPECT_EQ(bound.ess, 0.0);
    EXPECT_EQ(bound.upper, 0.0);
  }
  EXPECT_EQ(constant.variance(), 0.0);
  // the batch's bound n log10(n) for the short traces
  for (const Vdouble& trace : {Vdouble{0.1, 0.7}, Vdouble{1, 2, 3}}) {
    runningAutocovariance running;
    running.update(trace);
    const auto bound = running.effectiveSampleSize(trace);
    EXPECT_DOUBLE_EQ(bound.ess, effectiveSampleSize::ofTrace(trace));
    EXPECT_GE(bound.upper, effectiveSampleSize::ofTrace(trace));
  }
  // a value that is not finite proves nothing (the batch stops the program)
  runningAutocovariance broken;
  const Vdouble bad = {1.0, std::numeric_limits<double>::quiet_NaN(), 2.0};
  broken.update(bad);
  const auto bound = broken.effectiveSampleSize(bad);
  EXPECT_FALSE(bound.proven);
  EXPECT_TRUE(std::isinf(bound.upper));
  EXPECT_TRUE(std::isinf(runningAutocovariance::psrfLowerBound({&broken, &broken})));
}

// The PSRF of the running moments agrees with scaleReduction::psrf to 1e-10
// and its lower bound stays below it, within 1e-6, for chains that agree, disagree a
// little (near the usual limit 1.01) and disagree much, and with a constant
// chain among them.
TEST(runningAutocovarianceTest, PsrfBoundHoldsAndIsTight) {
  struct psrfCase {
    std::vector<double> levels;
    double phi;
    bool constantLast;
  };
  const std::vector<psrfCase> cases = {{{0, 0, 0, 0}, 0.9, false},
                                       {{0, 0.3, -0.2, 0.1}, 0.9, false},
                                       {{-13830, -13828, -13833, -13830}, 0.95, false},
                                       {{0, 5}, 0.5, false},
                                       {{1, 1.2, 0.9}, 0.8, true}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    zorRandom::r = zorRandom::streamSeed(29, c);
    const std::size_t n = 4000;
    VVdouble chains;
    for (const double level : cases[c].levels) chains.push_back(ar1Trace(n, cases[c].phi, level, 1.0, 0.0));
    if (cases[c].constantLast) chains.back().assign(n, 1.5);
    std::vector<runningAutocovariance> running(chains.size());
    for (std::size_t length = 2; length <= n; length += 199) {
      VVdouble cut;
      std::vector<const runningAutocovariance*> pointers;
      for (std::size_t j = 0; j < chains.size(); ++j) {
        cut.push_back(prefix(chains[j], length));
        running[j].update(cut.back());
        pointers.push_back(&running[j]);
      }
      double estimate = 0.0;
      const double lower = runningAutocovariance::psrfLowerBound(pointers, &estimate);
      const double batch = scaleReduction::psrf(cut);
      EXPECT_NEAR(estimate, batch, 1e-10 * batch) << length;
      EXPECT_LE(lower, batch) << length;
      EXPECT_GT(lower, batch * (1.0 - 1e-6)) << length;
    }
  }
}

// Sums saved halfway and loaded into a fresh object go on as if never
// stopped: the same bits for the same later samples (a resumed run).
TEST(runningAutocovarianceTest, SavedSumsContinueBitForBit) {
  zorRandom::r = 7;
  // far from its first value, so that the sums are rebuilt on a new shift
  const Vdouble trace = ar1Trace(3000, 0.9, -5000.0, 3.0, 400.0);
  runningAutocovariance whole;
  runningAutocovariance first;
  for (std::size_t n = 100; n <= 1500; n += 100) {
    const Vdouble part(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(n));
    whole.update(part);
    first.update(part);
    first.effectiveSampleSizeGrowing(part);
    whole.effectiveSampleSizeGrowing(part);
  }
  checkpointWriter out;
  first.save(out);
  checkpointReader in("P.ckp", out.fileBytes());
  runningAutocovariance resumed;
  resumed.load(in);
  in.expectEnd();
  for (std::size_t n = 1600; n <= trace.size(); n += 100) {
    const Vdouble part(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(n));
    whole.update(part);
    resumed.update(part);
    const auto a = whole.effectiveSampleSizeGrowing(part);
    const auto b = resumed.effectiveSampleSizeGrowing(part);
    ASSERT_EQ(a.ess, b.ess) << n;
    ASSERT_EQ(a.upper, b.upper) << n;
  }
  EXPECT_EQ(whole.mean(), resumed.mean());
  EXPECT_EQ(whole.variance(), resumed.variance());
  EXPECT_EQ(whole.error(), resumed.error());
  EXPECT_EQ(whole.lags(), resumed.lags());
}
