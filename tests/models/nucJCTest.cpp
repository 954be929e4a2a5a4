/*
 * Compares the four-state Jukes-Cantor model with its closed form for the probability and its
 * first two derivatives, then checks exact values at length zero, row sums and uniform
 * frequencies, the last two on a clone.
 */
#include "models/nucJC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// P_ij(t) = 1/4 + (delta_ij - 1/4) exp(-4t/3) and its derivatives.
double jukesCantor4(bool same, double t, int order) {
  // For different states at t = 0 and order 1 this gives (0 - 0.25) * (-4/3) = 1/3, the value
  // expected from dPij_dt in the next test.
  const double delta = same ? 1.0 : 0.0;
  const double amplitude = (delta - 0.25) * std::pow(-4.0 / 3.0, order) * std::exp(-4.0 / 3.0 * t);
  return order == 0 ? 0.25 + amplitude : amplitude;
}

}  // namespace

TEST(nucJCTest, MatchesTheClosedFormForEveryOrder) {
  const nucJC model;
  for (const double t : {0.0, 0.05, 0.7, 3.0}) {
    // The closed form depends only on whether i equals j, so one diagonal pair and two
    // off-diagonal pairs, one of them below the diagonal, represent the matrix.
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{3, 2}}) {
      SCOPED_TRACE(testing::Message() << "t=" << t << " i=" << i << " j=" << j);
      EXPECT_NEAR(model.Pij_t(i, j, t), jukesCantor4(i == j, t, 0), 1e-15);
      EXPECT_NEAR(model.dPij_dt(i, j, t), jukesCantor4(i == j, t, 1), 1e-15);
      EXPECT_NEAR(model.d2Pij_dt2(i, j, t), jukesCantor4(i == j, t, 2), 1e-15);
    }
  }
}

TEST(nucJCTest, ValuesAtZeroLength) {
  const nucJC model;
  EXPECT_EQ(model.Pij_t(1, 1, 0.0), 1.0);
  EXPECT_EQ(model.Pij_t(1, 2, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(model.dPij_dt(0, 1, 0.0), 1.0 / 3.0);
  // The second derivative carries (4/3)^2 = 16/9: times -1/4 it is -4/9 off the diagonal, times
  // 3/4 it is 4/3 on it.
  EXPECT_DOUBLE_EQ(model.d2Pij_dt2(0, 1, 0.0), -4.0 / 9.0);
  EXPECT_DOUBLE_EQ(model.d2Pij_dt2(0, 0, 0.0), 4.0 / 3.0);
}

TEST(nucJCTest, RowsSumToOneAndFrequenciesAreUniform) {
  const nucJC model;
  const std::unique_ptr<nucJC> copy(model.clone());
  EXPECT_EQ(copy->alphabetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    double row = 0.0;
    for (int j = 0; j < 4; ++j) row += copy->Pij_t(i, j, 1.3);
    EXPECT_NEAR(row, 1.0, 1e-15);
    EXPECT_EQ(copy->freq(i), 0.25);
  }
}
