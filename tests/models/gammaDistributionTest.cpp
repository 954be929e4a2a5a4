/*
 * Pins the discrete gamma rates: k categories of equal probability, boundaries found by a search
 * on the cumulative probability, and one mean rate per category. Expected values come from stored
 * numbers, from the exponential distribution that shape 1 reduces to, and from properties that
 * must hold over a sweep of shapes. Other tests follow the state of one object through setAlpha,
 * setGlobalRate and clone, comparing it with a freshly built one. The last two cover arguments
 * that stop the program.
 */
#include "models/gammaDistribution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// One shape with its expected four categories. An empty borders list skips the check of the inner
// boundaries, as for shape 0.5.
struct categoryCase {
  double alpha;
  Vdouble borders;  // inner boundaries 1 .. k-1
  Vdouble rates;
};

}  // namespace

// Boundaries are the probed points that meet the search's tolerance
// |P(alpha, z) - i/k| < 1e-5, so they differ from the exact quantiles
// (alpha 1: 0.287682, 0.693147, 1.386294) by up to about 1e-4.
TEST(gammaDistributionTest, FourCategoriesForShapesOneAndOneHalf) {
  const categoryCase cases[] = {
      {1.0, {0.287686, 0.693128, 1.386255}, {0.136957, 0.476722, 0.999973, 2.386349}},
      {0.5, {}, {0.033389, 0.251912, 0.820266, 2.894434}},
  };
  for (const categoryCase& c : cases) {
    SCOPED_TRACE(c.alpha);
    const gammaDistribution gamma(c.alpha, 4);
    ASSERT_EQ(gamma.categories(), 4);
    EXPECT_EQ(gamma.getBorder(0), 0.0);
    EXPECT_EQ(gamma.getBorder(4), 1.7e23);
    for (std::size_t i = 0; i < c.borders.size(); ++i) {
      EXPECT_NEAR(gamma.getBorder(static_cast<int>(i) + 1), c.borders[i], 1e-6);
    }
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(gamma.rates(i), c.rates[static_cast<std::size_t>(i)], 1e-6);
      EXPECT_EQ(gamma.ratesProb(i), 0.25);
      sum += gamma.rates(i);
    }
    // The categories are equally probable and the mean rate is 1, so the rates add up to k.
    EXPECT_NEAR(sum, 4.0, 1e-12);
  }
}

TEST(gammaDistributionTest, ShapeOneRatesAreTheExponentialMeansBetweenItsBoundaries) {
  // With alpha = 1 the rate distribution is exponential with mean 1, whose
  // mean between a and b, times k, is k ((a + 1) e^-a - (b + 1) e^-b).
  const gammaDistribution gamma(1.0, 16);
  for (int i = 0; i < 16; ++i) {
    // The object's own boundaries enter the formula, not the exact quantiles, so the search's
    // tolerance does not count as an error of the rates.
    const double a = gamma.getBorder(i);
    const double b = i == 15 ? INFINITY : gamma.getBorder(i + 1);
    // At infinity the product would be infinity times 0, which is NaN, so its limit 0 is put in
    // directly.
    const double upper = std::isinf(b) ? 0.0 : (b + 1.0) * std::exp(-b);
    EXPECT_NEAR(gamma.rates(i), 16.0 * ((a + 1.0) * std::exp(-a) - upper), 2e-5) << i;
  }
}

// The search returns the probed point that met its tolerance. Returning the
// following midpoint instead can put a boundary half a bracket away from the
// quantile and make a category rate negative (alpha 1.714, 16 categories:
// boundary 7 at 0.356 and rates -1.44 and 2.87).
TEST(gammaDistributionTest, BoundariesIncreaseAndRatesArePositiveForEveryShape) {
  const gammaDistribution bitten(1.714, 16);
  EXPECT_NEAR(bitten.getBorder(7), 0.712182, 2e-4);  // exact quantile 0.7121819
  for (const int k : {4, 16, 24}) {
    for (int step = 0; step <= 2000; ++step) {
      // Steps evenly from 0.01, the smallest shape the class keeps, to 0.01 + 2000 * 0.004995 =
      // 10.
      const double alpha = 0.01 + step * 0.004995;
      const gammaDistribution gamma(alpha, k);
      double sum = 0.0;
      for (int i = 0; i < k; ++i) {
        ASSERT_LT(gamma.getBorder(i), gamma.getBorder(i + 1)) << "alpha " << alpha << " k " << k << " i " << i;
        ASSERT_GT(gamma.rates(i), 0.0) << "alpha " << alpha << " k " << k << " i " << i;
        // Boundary 0 is the fixed lower end 0; the tolerance applies to the inner boundaries i = 1
        // .. k-1, which the search finds.
        if (i > 0) {
          ASSERT_LT(std::fabs(gamma.getCumulativeProb(gamma.getBorder(i)) - static_cast<double>(i) / k), 1e-5)
              << "alpha " << alpha << " k " << k << " i " << i;
        }
        sum += gamma.rates(i);
      }
      ASSERT_NEAR(sum / k, 1.0, 1e-12) << "alpha " << alpha << " k " << k;
    }
  }
}

TEST(gammaDistributionTest, OneCategoryHasRateOneWithoutBoundaries) {
  // With one category the upper boundary is 0 too, not the 1.7e23 that ends the last of several
  // categories.
  const gammaDistribution gamma(0.3, 1);
  EXPECT_EQ(gamma.categories(), 1);
  EXPECT_EQ(gamma.rates(0), 1.0);
  EXPECT_EQ(gamma.ratesProb(0), 1.0);
  EXPECT_EQ(gamma.getBorder(0), 0.0);
  EXPECT_EQ(gamma.getBorder(1), 0.0);
}

TEST(gammaDistributionTest, ShapeIsRaisedToOneHundredth) {
  gammaDistribution gamma(1.0, 4);
  gamma.setAlpha(0.001);
  EXPECT_EQ(gamma.getAlpha(), 0.01);
  // Both are built at or below the limit, so the constructor is shown to raise the shape just as
  // setAlpha does. Equal rates prove that the raised shape was used in the computation and not
  // merely reported.
  const gammaDistribution floor(0.01, 4);
  const gammaDistribution below(-3.0, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gamma.rates(i), floor.rates(i));
    EXPECT_EQ(below.rates(i), floor.rates(i));
  }
  gamma.setAlpha(0.01);
  EXPECT_EQ(gamma.getAlpha(), 0.01);
  EXPECT_EQ(gamma.categories(), 4);
}

TEST(gammaDistributionTest, SetAlphaRebuildsWithTheSameCategoryCount) {
  gammaDistribution gamma(1.0, 8);
  gamma.setAlpha(0.5);
  const gammaDistribution fresh(0.5, 8);
  ASSERT_EQ(gamma.categories(), 8);
  // Exact equality is meant: a rebuild runs the same computation as a new object, so any
  // difference would be state left over from shape 1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gamma.rates(i), fresh.rates(i));
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(gamma.getBorder(i), fresh.getBorder(i));
}

TEST(gammaDistributionTest, GlobalRateScalesRatesOnly) {
  gammaDistribution gamma(0.5, 4);
  const gammaDistribution reference(0.5, 4);
  EXPECT_EQ(gamma.getGlobalRate(), 1.0);
  gamma.setGlobalRate(2.0);
  EXPECT_EQ(gamma.getGlobalRate(), 2.0);
  for (int i = 0; i < 4; ++i) {
    // Doubling is exact in binary floating point, so no tolerance is needed.
    EXPECT_EQ(gamma.rates(i), 2.0 * reference.rates(i));
    EXPECT_EQ(gamma.ratesProb(i), reference.ratesProb(i));
  }
  // A new shape keeps the global rate.
  gamma.setAlpha(1.0);
  EXPECT_EQ(gamma.rates(3), 2.0 * gammaDistribution(1.0, 4).rates(3));
}

TEST(gammaDistributionTest, CumulativeProbabilityOfShapeOneIsExponential) {
  const gammaDistribution gamma(1.0, 4);
  for (const double x : {0.0, 0.1, 0.5, 1.0, 2.0, 5.0, 12.0}) {
    EXPECT_NEAR(gamma.getCumulativeProb(x), 1.0 - std::exp(-x), 3e-7) << x;
  }
}

TEST(gammaDistributionTest, CopiesAreIndependent) {
  gammaDistribution original(0.7, 6);
  const std::unique_ptr<gammaDistribution> copy(original.clone());
  // Read before the original changes; a copy that shared its rates with the original would differ
  // afterwards.
  const double before = copy->rates(0);
  original.setAlpha(2.0);
  original.setGlobalRate(3.0);
  EXPECT_EQ(copy->rates(0), before);
  EXPECT_EQ(copy->getAlpha(), 0.7);
  EXPECT_EQ(copy->getGlobalRate(), 1.0);
}

TEST(gammaDistributionTest, ProbabilityOutsideTheUnitIntervalStopsTheSearch) {
  // The second argument is the probability to invert, and 1.5 and -0.01 have no quantile.
  vantrelTest::expectStop([&] { search_for_z_in_dis_with_beta_1(1.0, 1.5); }, 1,
                          StrEq("\nError in function search_for_z_in_dis_with_beta_1\n"));
  vantrelTest::expectStop([&] { search_for_z_in_dis_with_beta_1(1.0, -0.01); }, 1,
                          StrEq("\nError in function search_for_z_in_dis_with_beta_1\n"));
}

TEST(gammaDistributionTest, FewerThanOneCategoryStops) {
  const std::string message = "\nerror in gammaDistribution: the number of categories must be 1 or more\n";
  vantrelTest::expectStop([&] { gammaDistribution(1.0, 0); }, 1, StrEq(message));
  vantrelTest::expectStop([&] { gammaDistribution(1.0, -4); }, 1, StrEq(message));
}
