#include "sampler/simplexProposal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorRandom.h"

namespace {

// Metropolis-Hastings on log target with the Dirichlet proposal alone:
// the samples' means and variances against the target's.
void expectDirichletSampled(const std::vector<double>& target, double concentration) {
  zorRandom::r = 99;
  double total = 0.0;
  for (const double a : target) total += a;
  std::vector<double> x(target.size(), 1.0 / static_cast<double>(target.size())), y;
  std::vector<double> sum(target.size()), sumSquares(target.size());
  const int steps = 200000;
  double current = simplexProposal::logDirichlet(x, target);
  for (int s = 0; s < steps; ++s) {
    double logHastings = 0.0;
    if (simplexProposal::propose(x, concentration, y, logHastings)) {
      const double proposed = simplexProposal::logDirichlet(y, target);
      if (std::log(zorRandom::giveUniformFraction()) < proposed - current + logHastings) {
        x = y;
        current = proposed;
      }
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      sum[i] += x[i];
      sumSquares[i] += x[i] * x[i];
    }
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double m = target[i] / total;
    const double v = m * (1.0 - m) / (total + 1.0);
    const double mean = sum[i] / steps;
    EXPECT_NEAR(mean, m, 0.02 * m + 0.002) << "component " << i << ", concentration " << concentration;
    EXPECT_NEAR(sumSquares[i] / steps - mean * mean, v, 0.08 * v) << "component " << i;
  }
}

}  // namespace

// Detailed balance: the proposal with its Hastings factor samples a
// Dirichlet target of unequal parameters (the flat prior would hide an
// error in the factor's Gamma terms, which do not cancel here), for a wide
// and a narrow step.
TEST(simplexProposal, samplesAKnownTargetWithItsHastingsFactor) {
  expectDirichletSampled({2.0, 3.0, 4.0, 1.0}, 5.0);
  expectDirichletSampled({0.8, 6.0, 2.0, 1.5, 3.0, 1.0}, 60.0);
}

TEST(simplexProposal, hastingsFactorIsTheRatioOfTheProposalDensities) {
  zorRandom::r = 5;
  const std::vector<double> x{0.1, 0.2, 0.3, 0.4};
  std::vector<double> y;
  double logHastings = 0.0;
  ASSERT_TRUE(simplexProposal::propose(x, 20.0, y, logHastings));
  double sum = 0.0;
  for (const double v : y) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-14);
  // Dir(x; 20 y) / Dir(y; 20 x), each density by its closed form for four
  // components.
  const auto logDir4 = [](const std::vector<double>& p, const std::vector<double>& a) {
    return std::lgamma(a[0] + a[1] + a[2] + a[3]) - std::lgamma(a[0]) - std::lgamma(a[1]) - std::lgamma(a[2]) -
           std::lgamma(a[3]) + (a[0] - 1) * std::log(p[0]) + (a[1] - 1) * std::log(p[1]) +
           (a[2] - 1) * std::log(p[2]) + (a[3] - 1) * std::log(p[3]);
  };
  const std::vector<double> ky{20 * y[0], 20 * y[1], 20 * y[2], 20 * y[3]}, kx{2, 4, 6, 8};
  EXPECT_NEAR(logHastings, logDir4(x, ky) - logDir4(y, kx), 1e-10);
}

TEST(reflectInto, foldsAnyValueBackIntoTheInterval) {
  struct {
    double x, expected;
  } const cases[] = {{0.25, 0.25}, {-0.25, 0.25}, {1.25, 0.75}, {2.25, 0.25}, {-1.75, 0.25}, {3.5, 0.5}, {0.0, 0.0},
                     {1.0, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(reflectInto(c.x, 0.0, 1.0), c.expected, 1e-15) << c.x;
  EXPECT_NEAR(reflectInto(5.5, 2.0, 4.0), 2.5, 1e-15);
}

// A reflected sliding window is symmetric: with a Hastings factor of 1 it
// samples a beta(2, 5) target, for a window wider than the interval too
// (several reflections).
TEST(reflectInto, slidingWindowSamplesABetaTarget) {
  for (const double window : {0.3, 2.5}) {
    zorRandom::r = 17;
    const auto logTarget = [](double p) { return std::log(p) + 4.0 * std::log1p(-p); };
    double p = 0.5, sum = 0.0, sumSquares = 0.0;
    const int steps = 400000;
    for (int s = 0; s < steps; ++s) {
      const double q = reflectInto(p + window * (zorRandom::giveUniformFraction() - 0.5), 0.0, 1.0);
      if (q > 0.0 && q < 1.0 && std::log(zorRandom::giveUniformFraction()) < logTarget(q) - logTarget(p)) p = q;
      sum += p;
      sumSquares += p * p;
    }
    const double mean = sum / steps;
    EXPECT_NEAR(mean, 2.0 / 7.0, 0.005) << window;
    EXPECT_NEAR(sumSquares / steps - mean * mean, 10.0 / 392.0, 0.001) << window;
  }
}
