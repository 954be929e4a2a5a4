/*
 * Checks the statistics that compare estimates with true values (correlations, root-mean-square
 * error, interval coverage, tie-averaged ranks) in four ways: against reference figures from R,
 * against results that can be worked out by hand, on inputs where no result is defined, and on
 * inputs that must stop the program. The R cases take their columns and expected figures from data
 * files; the others build small vectors in place.
 */
#include "analysis/comparisonMeasures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysisFixtures.h"
#include "testSupport.h"

using ::testing::StrEq;

// R's cor(method = "pearson" / "spearman"), sqrt(mean((e - t)^2)) and
// mean(t >= lower & t <= upper) on the same columns (truth, estimate, lower,
// upper); the second case has ties on both sides.
TEST(comparisonMeasuresTest, MatchesR) {
  for (const std::string name : {"compare_gamma40", "compare_ties25"}) {
    SCOPED_TRACE(name);
    const VVdouble c = analysisFixtures::readColumns(name + ".txt");
    // The tolerance is relative, so it scales with the reference; a reference of exactly 0 would
    // demand exact equality.
    const auto expect = [&](double value, const char* quantity) {
      const double expected = analysisFixtures::referenceValue(name, quantity);
      EXPECT_NEAR(value, expected, 1e-13 * std::fabs(expected)) << quantity;
    };
    expect(comparisonMeasures::pearson(c.at(0), c.at(1)), "pearson");
    expect(comparisonMeasures::spearman(c.at(0), c.at(1)), "spearman");
    expect(comparisonMeasures::rootMeanSquareError(c.at(1), c.at(0)), "rmse");
    // The bounds come first and the truth last, unlike the column order of the file, where the
    // truth is column 0.
    expect(comparisonMeasures::coverage(c.at(2), c.at(3), c.at(0)), "coverage");
  }
}

TEST(comparisonMeasuresTest, ClosedForms) {
  const Vdouble x{0.5, 1.0, 2.0, 4.0, 8.0};
  Vdouble expX, line, reversed, shifted;
  for (const double v : x) {
    expX.push_back(std::exp(v));
    line.push_back(3.0 * v - 1.0);
    reversed.push_back(-v);
    shifted.push_back(v + 0.25);
  }
  EXPECT_DOUBLE_EQ(comparisonMeasures::pearson(x, line), 1.0);
  EXPECT_DOUBLE_EQ(comparisonMeasures::pearson(x, reversed), -1.0);
  // The exponential keeps the order but not the linearity: Pearson gives about 0.905 here, while
  // Spearman, which sees only ranks, gives 1.
  EXPECT_LT(comparisonMeasures::pearson(x, expX), 0.95);
  EXPECT_DOUBLE_EQ(comparisonMeasures::spearman(x, expX), 1.0);
  EXPECT_DOUBLE_EQ(comparisonMeasures::spearman(x, reversed), -1.0);
  EXPECT_DOUBLE_EQ(comparisonMeasures::rootMeanSquareError(shifted, x), 0.25);
  // Ends are inside: 3 of 4 covered.
  EXPECT_EQ(comparisonMeasures::coverage({0, 1, 2, 3}, {1, 1, 3, 4}, {1, 1, 2.5, 4.5}), 0.75);
  // Tied values share the mean of the positions they fill: sorted, the three 2s take positions 2,
  // 3 and 4, so each gets rank 3.
  EXPECT_EQ(comparisonMeasures::averageRanks({2, 1, 2, 3, 2}), (Vdouble{3, 1, 3, 5, 3}));
  EXPECT_EQ(comparisonMeasures::averageRanks({5, 5, 1, 1}), (Vdouble{3.5, 3.5, 1.5, 1.5}));
}

TEST(comparisonMeasuresTest, UndefinedIsNotANumber) {
  const Vdouble empty;
  const Vdouble one{1.0};
  const Vdouble constant{2.0, 2.0, 2.0};
  const Vdouble some{1.0, 2.0, 3.0};
  const Vdouble withNan{1.0, std::nan(""), 3.0};
  EXPECT_TRUE(std::isnan(comparisonMeasures::pearson(empty, empty)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::pearson(one, one)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::pearson(some, constant)));
  // All values tie at rank 2, so the ranks have no spread to divide by.
  EXPECT_TRUE(std::isnan(comparisonMeasures::spearman(constant, some)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::spearman(some, withNan)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::pearson(withNan, some)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::rootMeanSquareError(empty, empty)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::rootMeanSquareError(withNan, some)));
  EXPECT_TRUE(std::isnan(comparisonMeasures::coverage(empty, empty, empty)));
  // Comparisons with NaN are false, so plain counting would give 2/3 here; the result must be NaN
  // instead.
  EXPECT_TRUE(std::isnan(comparisonMeasures::coverage(some, some, withNan)));
  // Defined with one value, or a constant: the error and the coverage.
  EXPECT_EQ(comparisonMeasures::rootMeanSquareError(one, one), 0.0);
  EXPECT_EQ(comparisonMeasures::coverage(constant, constant, constant), 1.0);
}

TEST(comparisonMeasuresTest, MismatchedInputsStop) {
  const Vdouble two{1.0, 2.0};
  const Vdouble three{1.0, 2.0, 3.0};
  vantrelTest::expectStop([&] { comparisonMeasures::pearson(two, three); }, 1,
                          StrEq("\nPearson correlation: the vectors differ in length (2 and 3)\n"));
  vantrelTest::expectStop([&] { comparisonMeasures::rootMeanSquareError(three, two); }, 1,
                          StrEq("\nroot-mean-square error: the vectors differ in length (3 and 2)\n"));
  // The message counts intervals from 1: the pair at index 1, from 2 to 1, is interval 2.
  vantrelTest::expectStop(
      [&] {
        comparisonMeasures::coverage({0, 2}, {1, 1}, {0.5, 1.5});
      },
      1, StrEq("\ncoverage: interval 2 has its lower end above its upper end\n"));
}
