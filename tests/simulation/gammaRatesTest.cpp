// The study's rate draws against the moments of the gamma distribution.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "common/zorRandom.h"
#include "models/gammaDistribution.h"
#include "simulation/gammaRates.h"
#include "testSupport.h"

namespace {

double mean(const Vdouble& v) {
  double sum = 0.0;
  for (const double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

double variance(const Vdouble& v) {
  const double m = mean(v);
  double sum = 0.0;
  for (const double x : v) sum += (x - m) * (x - m);
  return sum / static_cast<double>(v.size() - 1);
}

}  // namespace

// Gamma(shape a, scale 1) has mean a and variance a; the mean of 200 000
// draws lies within 4 standard errors of it.
TEST(gammaRatesTest, VariatesHaveTheGammaMoments) {
  for (const double shape : {0.2, 0.5, 1.0, 2.5, 10.0}) {
    zorRandom::r = 11;
    Vdouble draws(200000);
    for (double& x : draws) x = gammaRates::gammaVariate(shape);
    const double standardError = std::sqrt(shape / static_cast<double>(draws.size()));
    EXPECT_NEAR(mean(draws), shape, 4.0 * standardError) << "shape " << shape;
    EXPECT_NEAR(variance(draws) / shape, 1.0, 0.05) << "shape " << shape;
    for (const double x : draws) ASSERT_GE(x, 0.0);
  }
}

// Continuous rates: mean exactly 1, variance close to 1 / alpha.
TEST(gammaRatesTest, ContinuousRatesHaveMeanOneAndVarianceOneOverAlpha) {
  for (const double alpha : {0.3, 1.0, 4.0}) {
    zorRandom::r = 5;
    const Vdouble rates = gammaRates::draw(100000, alpha, 0);
    EXPECT_NEAR(mean(rates), 1.0, 1e-12);
    EXPECT_NEAR(variance(rates) * alpha, 1.0, 0.06) << "alpha " << alpha;
  }
}

// Discrete rates take only the categories' rates (scaled by one factor), each
// about equally often.
TEST(gammaRatesTest, DiscreteRatesAreTheEquallyLikelyCategoryRates) {
  zorRandom::r = 3;
  const int k = 4;
  const Vdouble rates = gammaRates::draw(40000, 0.5, k);
  EXPECT_NEAR(mean(rates), 1.0, 1e-12);
  std::set<double> distinct(rates.begin(), rates.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(k));
  // The categories have mean 1, so the scaling factor is close to 1.
  const gammaDistribution discrete(0.5, k);
  for (int c = 0; c < k; ++c) {
    int count = 0;
    double nearest = 0.0;
    for (const double r : distinct)
      if (std::fabs(r - discrete.rates(c)) < std::fabs(nearest - discrete.rates(c))) nearest = r;
    for (const double r : rates) count += (r == nearest);
    EXPECT_NEAR(count / 40000.0, 0.25, 0.015) << "category " << c;
    EXPECT_NEAR(nearest / discrete.rates(c), 1.0, 0.03);
  }
}

TEST(gammaRatesTest, SameSeedSameRates) {
  zorRandom::r = 9;
  const Vdouble first = gammaRates::draw(500, 0.7, 0);
  zorRandom::r = 9;
  EXPECT_EQ(gammaRates::draw(500, 0.7, 0), first);
}

TEST(gammaRatesTest, ABadShapeStops) {
  vantrelTest::expectStop([&] { gammaRates::draw(10, 0.0, 0); }, 1,
                          ::testing::ContainsRegex("gammaRates: the gamma shape must be above 0"));
}
