#include "sampler/gammaDirichletPrior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorRandom.h"
#include "testSupport.h"

namespace {

double logGamma(double t, double shape, double rate) {
  return shape * std::log(rate) - std::lgamma(shape) + (shape - 1.0) * std::log(t) - rate * t;
}

}  // namespace

// Values computed by hand (the product of the gamma density of T, the
// Dirichlet density of x / T and the Jacobian T^-(B-1)).
TEST(gammaDirichletPrior, densityEqualsHandComputedValues) {
  // Three leaf branches, gammadir(1, 0.1, 1, 1): ln 0.1 - 0.1 T - 2 ln T + ln 2.
  EXPECT_NEAR(gammaDirichletPrior(1, 0.1, 1, 1).logDensity({0.1, 0.2, 0.3}, {false, false, false}),
              -0.6477866649021188, 1e-12);
  // Three leaf branches and one inner one, gammadir(2, 3, 2, 0.5).
  EXPECT_NEAR(gammaDirichletPrior(2, 3, 2, 0.5).logDensity({0.1, 0.4, 0.2, 0.3}, {false, true, false, false}),
              0.6604799795922403, 1e-12);
}

// Integrated over the branch lengths that sum to T, the density is the
// gamma density of T: here for a leaf and an inner branch, x + y = T, by
// Simpson's rule on (0, T) (the integrand vanishes at both ends for
// shapes above 1).
TEST(gammaDirichletPrior, integratesToTheGammaOfTheTreeLength) {
  const gammaDirichletPrior prior(2.5, 1.5, 2.0, 1.5);
  for (const double t : {0.3, 1.0, 2.7}) {
    const int n = 2000;
    const double h = t / n;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
      const double x = i * h;
      sum += (i % 2 ? 4.0 : 2.0) * std::exp(prior.logDensity({x, t - x}, {false, true}));
    }
    EXPECT_NEAR(std::log(sum * h / 3.0), logGamma(t, 2.5, 1.5), 1e-6) << "T = " << t;
  }
}

// Draws: the tree length has the gamma's mean and variance, and a leaf
// branch's share of it the Dirichlet's mean a / A.
TEST(gammaDirichletPrior, drawsHaveTheMomentsOfThePrior) {
  zorRandom::r = 12345;
  const gammaDirichletPrior prior(3.0, 2.0, 1.0, 0.5);
  const std::vector<bool> inner{false, false, false, true, true};
  const int n = 40000;
  double sum = 0.0, sumSquares = 0.0, leafShare = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::vector<double> x = prior.draw(inner);
    double t = 0.0;
    for (const double v : x) t += v;
    sum += t;
    sumSquares += t * t;
    leafShare += x[0] / t;
  }
  const double mean = sum / n, variance = sumSquares / n - mean * mean;
  EXPECT_NEAR(mean, 1.5, 4.0 * std::sqrt(0.75 / n));  // 3 / 2, sd sqrt(3) / 2
  EXPECT_NEAR(variance, 0.75, 0.03);
  EXPECT_NEAR(leafShare / n, 1.0 / 4.0, 0.005);  // a / (3 a + 2 a c)
}

TEST(gammaDirichletPrior, refusesParametersThatAreNotPositive) {
  for (const auto& p : {std::vector<double>{0, 0.1, 1, 1}, {1, -0.1, 1, 1}, {1, 0.1, 0, 1}, {1, 0.1, 1, INFINITY}})
    vantrelTest::expectStop([&] { gammaDirichletPrior(p[0], p[1], p[2], p[3]); }, 1,
                            ::testing::HasSubstr("The parameters of the gamma-Dirichlet prior must be positive and finite"));
  EXPECT_EQ(gammaDirichletPrior(1, 0.1, 1, 1).text(), "gammadir(1, 0.1, 1, 1)");
}
