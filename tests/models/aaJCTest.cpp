/*
 * Compares the 20-state aaJC model with a separately coded closed form, then checks exact values
 * at t = 0, row and frequency sums, and a clone. One helper supplies the reference for the value
 * and both derivatives, chosen by order.
 */
#include "models/aaJC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// P_ij(t) = 1/n + (delta_ij - 1/n) exp(-n t / (n - 1)) and its derivatives,
// written independently of the model's own arrangement of the terms.
double jukesCantor(int n, bool same, double t, int order) {
  // Without the cast, 20 / 19 would truncate to 1.
  const double rate = static_cast<double>(n) / (n - 1);
  const double delta = same ? 1.0 : 0.0;
  // Each differentiation brings down a factor -rate: for n = 20, i != j, t = 0, order 2 gives
  // -1/20 * (20/19)^2 = -20/361.
  const double amplitude = (delta - 1.0 / n) * std::pow(-rate, order) * std::exp(-rate * t);
  return order == 0 ? 1.0 / n + amplitude : amplitude;
}

}  // namespace

TEST(aaJCTest, MatchesTheClosedFormForEveryOrder) {
  const aaJC model;
  for (const double t : {0.0, 0.05, 0.7, 3.0}) {
    // One diagonal pair, then one pair on each side of the diagonal.
    for (const auto& [i, j] : {std::pair{3, 3}, std::pair{3, 4}, std::pair{19, 0}}) {
      SCOPED_TRACE(testing::Message() << "t=" << t << " i=" << i << " j=" << j);
      EXPECT_NEAR(model.Pij_t(i, j, t), jukesCantor(20, i == j, t, 0), 1e-15);
      EXPECT_NEAR(model.dPij_dt(i, j, t), jukesCantor(20, i == j, t, 1), 1e-15);
      EXPECT_NEAR(model.d2Pij_dt2(i, j, t), jukesCantor(20, i == j, t, 2), 1e-15);
    }
  }
}

TEST(aaJCTest, ValuesAtZeroLength) {
  const aaJC model;
  EXPECT_EQ(model.Pij_t(3, 3, 0.0), 1.0);
  EXPECT_EQ(model.Pij_t(3, 4, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(model.dPij_dt(3, 4, 0.0), 1.0 / 19.0);
  EXPECT_DOUBLE_EQ(model.dPij_dt(3, 3, 0.0), -1.0);
  EXPECT_DOUBLE_EQ(model.d2Pij_dt2(3, 4, 0.0), -20.0 / 361.0);
}

TEST(aaJCTest, RowsSumToOneAndFrequenciesAreUniform) {
  const aaJC model;
  EXPECT_EQ(model.alphabetSize(), 20);
  double frequencies = 0.0;
  for (int i = 0; i < 20; ++i) {
    double row = 0.0;
    for (int j = 0; j < 20; ++j) row += model.Pij_t(i, j, 0.37);
    EXPECT_NEAR(row, 1.0, 1e-15);
    frequencies += model.freq(i);
  }
  EXPECT_NEAR(frequencies, 1.0, 1e-15);
}

TEST(aaJCTest, CloneIsAnAaJC) {
  const aaJC model;
  // Compiles only if clone() returns a pointer convertible to aaJC*; the unique_ptr then deletes
  // the copy.
  const std::unique_ptr<aaJC> copy(model.clone());
  EXPECT_EQ(copy->Pij_t(2, 5, 0.4), model.Pij_t(2, 5, 0.4));
  EXPECT_EQ(copy->alphabetSize(), 20);
}
