/*
 * Checks the step from a rate matrix Q to transition probabilities P(t), at three levels. The
 * static helpers of q2pt (symmetrising Q, scaling the eigenvectors back) are fed small matrices
 * whose results can be worked out by hand. A model filled from frequencies and Q is then compared
 * with the closed form of a two-state chain, derivatives included. The last tests pin the exit
 * code and exact message for input that cannot give probabilities.
 */
#include "models/fromQtoPt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "models/readDatMatrix.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// Two states with rates a (0 -> 1) and b (1 -> 0): pi = (b, a)/(a + b) and
// P_ij(t) = pi_j + (delta_ij - pi_j) exp(-(a + b) t).
constexpr double rateA = 0.3;
constexpr double rateB = 0.7;

// Each derivative in t multiplies the exponential term by -(a + b), while the constant pi_j
// survives only at order 0. With a + b = 1, P_01(0) = 0.3 - 0.3 = 0 and its first derivative is
// (-0.3)(-1) = 0.3, the rate from 0 to 1.
double twoState(int i, int j, double t, int order) {
  const double r = rateA + rateB;
  const double pi[2] = {rateB / r, rateA / r};
  const double amplitude = ((i == j ? 1.0 : 0.0) - pi[j]) * std::pow(-r, order) * std::exp(-r * t);
  return order == 0 ? pi[j] + amplitude : amplitude;
}

q2pt twoStateModel() {
  q2pt model;
  model.fillFromRateMatrix({rateB, rateA}, {{-rateA, rateA}, {rateB, -rateB}});
  return model;
}

}  // namespace

TEST(q2ptTest, TwoStateModelMatchesTheClosedForm) {
  const q2pt model = twoStateModel();
  EXPECT_EQ(model.alphabetSize(), 2);
  EXPECT_EQ(model.freq(1), rateA);
  for (const double t : {0.0, 0.2, 1.5, 8.0}) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(testing::Message() << "t=" << t << " i=" << i << " j=" << j);
        EXPECT_NEAR(model.Pij_t(i, j, t), twoState(i, j, t, 0), 1e-15);
        EXPECT_NEAR(model.dPij_dt(i, j, t), twoState(i, j, t, 1), 1e-15);
        EXPECT_NEAR(model.d2Pij_dt2(i, j, t), twoState(i, j, t, 2), 1e-15);
      }
    }
  }
  const std::unique_ptr<q2pt> copy(model.clone());
  EXPECT_EQ(copy->Pij_t(0, 1, 0.4), model.Pij_t(0, 1, 0.4));
}

TEST(q2ptTest, ZeroRatesStayExactlyZeroInTheSymmetrisedMatrix) {
  const VVdouble s{{0.0, 1.0, 0.0}, {1.0, 0.0, 2.0}, {0.0, 2.0, 0.0}};
  const Vdouble freq{0.2, 0.3, 0.5};
  const VVdouble q = fromWagSandFreqToQ(s, freq);
  VVdouble qSym;
  q2pt::calc_symmetric_q(q, qSym, freq);
  EXPECT_EQ(qSym[0][2], 0.0);
  EXPECT_EQ(qSym[2][0], 0.0);
  EXPECT_NEAR(qSym[0][1], qSym[1][0], 1e-16);
  // Entry ij is scaled by sqrt(pi_i) / sqrt(pi_j), which makes a reversible Q symmetric.
  EXPECT_DOUBLE_EQ(qSym[1][2], std::sqrt(0.3) * q[1][2] / std::sqrt(0.5));

  q2pt model;
  model.fillFromRateMatrix(freq, q);
  for (int i = 0; i < 3; ++i) {
    double row = 0.0;
    for (int j = 0; j < 3; ++j) row += model.Pij_t(i, j, 0.8);
    EXPECT_NEAR(row, 1.0, 1e-14);
  }
  // 0 and 2 only communicate through 1: the first-order term vanishes.
  EXPECT_NEAR(model.dPij_dt(0, 2, 0.0), 0.0, 1e-15);
  EXPECT_GT(model.Pij_t(0, 2, 0.8), 0.0);
}

TEST(q2ptTest, ZeroFrequencyLeavesItsEigenRowsAndColumnsZero) {
  const VVdouble w{{0.6, 0.8}, {0.8, -0.6}};
  VVdouble u;
  VVdouble v;
  // State 0 has frequency 0, so its row and column become 0 in both results. State 1 has sqrt(1) =
  // 1, which leaves -0.6 unchanged.
  q2pt::calc_left_and_right_eig_of_pam(u, v, w, {0.0, 1.0});
  EXPECT_EQ(u, (VVdouble{{0.0, 0.0}, {0.0, -0.6}}));
  EXPECT_EQ(v, (VVdouble{{0.0, 0.0}, {0.0, -0.6}}));
}

TEST(q2ptTest, NegativeLengthAndProbabilitiesOutOfRangeStopTheProgram) {
  const q2pt model = twoStateModel();
  vantrelTest::expectStop([&] { model.Pij_t(0, 0, -0.1); }, 1, StrEq("\nnegative length in routine Pij_t\n"));
  // A matrix with positive eigenvalues is not a rate matrix: P_00(1) = e.
  q2pt growing;
  growing.fillFromRateMatrix({0.5, 0.5}, {{1.0, 0.0}, {0.0, 1.0}});
  vantrelTest::expectStop([&] { growing.Pij_t(0, 0, 1.0); }, 1, StrEq("\nerror in function pijt... \n"));
}

TEST(eigenPijTest, SmallExcursionsAreClamped) {
  // The second argument is the tolerated excursion: -5e-5 lies within 1e-4 and becomes 0, while
  // -2e-4 below lies outside and stops.
  EXPECT_EQ(eigenPij::clampProbability(-5e-5, 1e-4), 0.0);
  EXPECT_EQ(eigenPij::clampProbability(1.0 + 5e-5, 1e-4), 1.0);
  EXPECT_EQ(eigenPij::clampProbability(0.25, 1e-4), 0.25);
  vantrelTest::expectStop([&] { eigenPij::clampProbability(-2e-4, 1e-4); }, 1, StrEq("\nerror in function pijt... \n"));
}

TEST(normalizeQTest, MatrixWithoutReplacementsStopsTheProgram) {
  const auto normalizeEmpty = [] {
    // With no off-diagonal rate the expected number of replacements is 0, so no factor can scale
    // it to one.
    VVdouble q{{0.0, 0.0}, {0.0, 0.0}};
    normalizeQ(q, {0.5, 0.5});
  };
  vantrelTest::expectStop([&] { normalizeEmpty(); }, 1,
                          StrEq("\nerror in function normalizeQ: the rate matrix has no replacements\n"));
}
