/*
 * Checks the scaling of a vector to a requested mean and the correlation of two vectors, with
 * ordinary values and with input that gives NaN, infinity or a stop.
 */
#include "common/VantrelUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include "testSupport.h"

using ::testing::StrEq;

TEST(scaleVecTest, ScalesToRequestedMeanAndReturnsFactor) {
  Vdouble v{1.0, 2.0, 3.0};
  // The mean is 2, so the factor is 1 / 2. These values are exact in binary, which permits plain
  // equality.
  EXPECT_EQ(VantrelUtils::scaleVec(v, 1.0), 0.5);
  EXPECT_EQ(v, (Vdouble{0.5, 1.0, 1.5}));
}

TEST(scaleVecTest, ZerosGiveNotANumberWithoutStopping) {
  Vdouble v{0.0, 0.0};
  // The mean is 0: the factor 1 / 0 is infinite, and 0 times infinity turns the elements into NaN.
  EXPECT_TRUE(std::isinf(VantrelUtils::scaleVec(v, 1.0)));
  EXPECT_TRUE(std::isnan(v[0]));
}

TEST(scaleVecTest, StopsWhenScaledMeanMisses) {
  // An infinite value makes the scaled mean NaN or infinite; with a mixture of
  // huge values the rescaled mean is finite but wrong.
  const auto scaleHuge = [] {
    // Added in order, the first two values overflow to infinity and the third cannot bring the sum
    // back. A factor of 1 / infinity is 0, which leaves a mean of 0 instead of 1.
    Vdouble v{1e308, 1e308, -1e308};
    VantrelUtils::scaleVec(v, 1.0);
  };
  vantrelTest::expectStop([&] { scaleHuge(); }, 1,
                          StrEq("\n problem - scalled average is not avgIn after scalling!!!\n"));
}

TEST(calcCorrelationCoefficientTest, PerfectAndDegenerateCases) {
  const Vdouble x{1.0, 2.0, 4.0, 8.0};
  const Vdouble minusX{-1.0, -2.0, -4.0, -8.0};
  EXPECT_DOUBLE_EQ(VantrelUtils::calcCorrelationCoefficient(x, x), 1.0);
  EXPECT_DOUBLE_EQ(VantrelUtils::calcCorrelationCoefficient(x, minusX), -1.0);
  // A constant vector has no variance, so the quotient is 0 / 0.
  EXPECT_TRUE(std::isnan(VantrelUtils::calcCorrelationCoefficient(x, Vdouble{3, 3, 3, 3})));
  // A hand-computed value: x = (1, 2, 3), y = (1, 3, 2) gives 0.5.
  EXPECT_DOUBLE_EQ(VantrelUtils::calcCorrelationCoefficient(Vdouble{1, 2, 3}, Vdouble{1, 3, 2}), 0.5);
}

TEST(calcCorrelationCoefficientTest, DifferentSizesStop) {
  vantrelTest::expectStop(
      [&] {
        VantrelUtils::calcCorrelationCoefficient(Vdouble{1, 2}, Vdouble{1, 2, 3});
      },
      1,
      StrEq("\nthe two vectors to correlate are not the same size in "
            "SimulateRates::calcCorrelationCoefficient\n"));
}
