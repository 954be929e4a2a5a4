#include "analysis/effectiveSampleSize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysisFixtures.h"
#include "common/zorRandom.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// A standard normal deviate from two uniforms (Box-Muller).
double normalDeviate() {
  constexpr double pi = 3.14159265358979323846;
  const double u = 1.0 - zorRandom::giveUniformFraction();
  const double v = zorRandom::giveUniformFraction();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * v);
}

Vdouble ar1Trace(std::size_t n, double phi) {
  Vdouble x(n);
  x[0] = normalDeviate() / std::sqrt(1.0 - phi * phi);
  for (std::size_t i = 1; i < n; ++i) x[i] = phi * x[i - 1] + normalDeviate();
  return x;
}

}  // namespace

// gamma0 and var.dec of R's mcmc::initseq (Geyer's own code) on the same
// traces; the ESS is n gamma0 / var.dec unless it exceeds n log10(n), as it
// does for R's values on the two very short traces (33 from 4 samples).
TEST(effectiveSampleSizeTest, MatchesGeyersInitseqInR) {
  for (const std::string name :
       {"ess_ar1_0.9", "ess_ar1_0.5_odd", "ess_ar1_neg0.3", "ess_iid", "ess_short7", "ess_short4"}) {
    SCOPED_TRACE(name);
    const Vdouble trace = analysisFixtures::readColumns(name + ".txt").at(0);
    const auto estimate = effectiveSampleSize::initialMonotone(trace);
    const double rVariance = analysisFixtures::referenceValue(name, "gamma0");
    const double rAsymptotic = analysisFixtures::referenceValue(name, "asymptoticVariance");
    EXPECT_NEAR(estimate.variance, rVariance, 1e-12 * rVariance);
    EXPECT_NEAR(estimate.asymptoticVariance, rAsymptotic, 1e-11 * rAsymptotic);
    const double n = static_cast<double>(trace.size());
    const double rEss = analysisFixtures::referenceValue(name, "ess");
    const double bound = n * std::log10(n);
    if (name.rfind("ess_short", 0) == 0) {
      EXPECT_GT(rEss, bound);
      EXPECT_DOUBLE_EQ(estimate.ess, bound);
    } else {
      EXPECT_NEAR(estimate.ess, rEss, 1e-11 * rEss);
    }
  }
}

// AR(1) with coefficient phi has integrated autocorrelation time
// tau = (1 + phi) / (1 - phi), so ESS ~ n / tau. With n = 400 000 the
// estimator's relative error is a few per cent at phi = 0.9 (sd about
// sqrt(2 (2L + 1) / n), L ~ 60 the truncation lag); the tolerance is 10 %.
TEST(effectiveSampleSizeTest, Ar1TracesRecoverTheirAutocorrelationTime) {
  for (const double phi : {0.0, 0.5, 0.9}) {
    SCOPED_TRACE(phi);
    zorRandom::r = zorRandom::streamSeed(17, static_cast<std::uint64_t>(phi * 10));
    const std::size_t n = 400000;
    const double expected = static_cast<double>(n) * (1.0 - phi) / (1.0 + phi);
    EXPECT_NEAR(effectiveSampleSize::ofTrace(ar1Trace(n, phi)), expected, 0.10 * expected);
  }
}

TEST(effectiveSampleSizeTest, DegenerateTraces) {
  // Constant traces carry no information on the spread: ESS 0.
  EXPECT_EQ(effectiveSampleSize::ofTrace(Vdouble(500, 0.1)), 0.0);
  EXPECT_EQ(effectiveSampleSize::ofTrace(Vdouble{3.5}), 0.0);
  EXPECT_EQ(effectiveSampleSize::ofTrace(Vdouble{}), 0.0);
  // Two values: sigma^2 is 0 up to rounding; the bound 2 log10(2) holds.
  EXPECT_DOUBLE_EQ(effectiveSampleSize::ofTrace(Vdouble{0.1, 0.7}), 2.0 * std::log10(2.0));
  // (1, 2, 3): gamma0 = 2/3, gamma1 = 0, one pair, sigma^2 = 2/3: ESS 3 as
  // initseq gives, above the bound 3 log10(3) = 1.43.
  EXPECT_DOUBLE_EQ(effectiveSampleSize::ofTrace(Vdouble{1, 2, 3}), 3.0 * std::log10(3.0));
}

TEST(effectiveSampleSizeTest, SumsOverChains) {
  const Vdouble a = analysisFixtures::readColumns("ess_ar1_0.9.txt").at(0);
  const Vdouble b = analysisFixtures::readColumns("ess_iid.txt").at(0);
  EXPECT_DOUBLE_EQ(effectiveSampleSize::summedOverChains({a, b, Vdouble(10, 1.0)}),
                   effectiveSampleSize::ofTrace(a) + effectiveSampleSize::ofTrace(b));
}

TEST(effectiveSampleSizeTest, ValueNotFiniteStops) {
  vantrelTest::expectStop(
      [&] {
        effectiveSampleSize::ofTrace(Vdouble{1.0, std::nan(""), 2.0});
      },
      1, StrEq("\neffective sample size: the trace holds a value that is not a finite number\n"));
}
