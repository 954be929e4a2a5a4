#include "models/chebyshevAccelerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>

#include "models/datMatrixHolder.h"
#include "models/fromQtoPt.h"
#include "models/nucJC.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// Built once: construction costs 24 000 exact evaluations.
const chebyshevAccelerator& jonesAccelerator() {
  static const vemAll model(datMatrixHolder::jones);
  static const chebyshevAccelerator accelerator(&model, 20, 60, 13, 0.0, 2.0);
  return accelerator;
}

}  // namespace

TEST(chebyshevAcceleratorTest, JonesExpansionIsAccurateOnTheWholeInterval) {
  const chebyshevAccelerator& cheb = jonesAccelerator();
  const replacementModel& exact = *cheb.getReplacementModel();
  double worstP = 0.0;
  double worstD1 = 0.0;
  double worstD2 = 0.0;
  for (int step = 0; step <= 200; ++step) {
    const double t = step * 0.01;
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 20; ++j) {
        const double p = cheb.Pij_t(i, j, t);
        ASSERT_GE(p, 0.0);
        ASSERT_LE(p, 1.0);
        worstP = std::max(worstP, std::fabs(p - exact.Pij_t(i, j, t)));
        worstD1 = std::max(worstD1, std::fabs(cheb.dPij_dt(i, j, t) - exact.dPij_dt(i, j, t)));
        worstD2 = std::max(worstD2, std::fabs(cheb.d2Pij_dt2(i, j, t) - exact.d2Pij_dt2(i, j, t)));
      }
    }
  }
  EXPECT_LT(worstP, 1e-11);
  EXPECT_LT(worstD1, 1e-10);
  EXPECT_LT(worstD2, 1e-7);
}

TEST(chebyshevAcceleratorTest, FallsBackToTheExactValue) {
  const chebyshevAccelerator& cheb = jonesAccelerator();
  const replacementModel& exact = *cheb.getReplacementModel();
  // At t = 0 (y = 1, where every T_k is 1) the truncated A -> R expansion
  // sum_{k=0..13} c_k - c_0/2 is not positive: the exact value is returned.
  Vdouble c;
  cheb.chebft(c, 60, 0, 1);
  double atZero = -0.5 * c[0];
  for (int k = 0; k <= 13; ++k) atZero += c[static_cast<std::size_t>(k)];
  EXPECT_LE(atZero, 0.0);
  EXPECT_GT(atZero, -1e-13);
  EXPECT_EQ(cheb.Pij_t(0, 1, 0.0), exact.Pij_t(0, 1, 0.0));
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(cheb.Pij_t(i, j, 2.5), exact.Pij_t(i, j, 2.5));
      EXPECT_EQ(cheb.dPij_dt(i, j, 2.5), exact.dPij_dt(i, j, 2.5));
      EXPECT_EQ(cheb.d2Pij_dt2(i, j, 2.5), exact.d2Pij_dt2(i, j, 2.5));
      EXPECT_EQ(cheb.dPij_dt(i, j, -0.1), exact.dPij_dt(i, j, -0.1));
      EXPECT_EQ(cheb.d2Pij_dt2(i, j, -0.1), exact.d2Pij_dt2(i, j, -0.1));
    }
  }
  // Inside the interval the value is the expansion's, not the exact one.
  EXPECT_NE(cheb.Pij_t(0, 1, 0.3), exact.Pij_t(0, 1, 0.3));
}

TEST(chebyshevAcceleratorTest, NegativeLengthReachesTheModel) {
  const chebyshevAccelerator& cheb = jonesAccelerator();
  vantrelTest::expectStop([&] { cheb.Pij_t(0, 1, -0.1); }, 1,
                          StrEq("negative length in routine Pij_t \n t = -0.1\n\nnegative length in routine Pij_t\n"));
}

TEST(chebyshevAcceleratorTest, SizeAndFrequenciesComeFromTheModel) {
  const nucJC model;
  const chebyshevAccelerator cheb(&model, 20, 60, 13, 0.0, 2.0);
  EXPECT_EQ(cheb.alphabetSize(), 4);
  EXPECT_EQ(cheb.freq(2), 0.25);
  EXPECT_NE(cheb.getReplacementModel(), &model);
  for (const double t : {0.01, 0.5, 1.99}) {
    EXPECT_NEAR(cheb.Pij_t(1, 1, t), model.Pij_t(1, 1, t), 1e-13);
    EXPECT_NEAR(cheb.Pij_t(1, 3, t), model.Pij_t(1, 3, t), 1e-13);
  }
  // The Jones model's frequencies sum to 1.000001.
  double sum = 0.0;
  for (int i = 0; i < 20; ++i) sum += jonesAccelerator().freq(i);
  EXPECT_NEAR(sum, 1.000001, 1e-12);
}

TEST(chebyshevAcceleratorTest, TableWiderThanTheModelNeverAsksForMissingCharacters) {
  // A two-state matrix model holds 2 x 2 eigen tables: the accelerator built
  // with n = 20 must not evaluate pairs beyond them.
  q2pt model;
  model.fillFromRateMatrix({0.7, 0.3}, {{-0.3, 0.3}, {0.7, -0.7}});
  const chebyshevAccelerator cheb(&model, 20, 60, 13, 0.0, 2.0);
  EXPECT_EQ(cheb.alphabetSize(), 2);
  for (const double t : {0.05, 0.9, 1.95}) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) EXPECT_NEAR(cheb.Pij_t(i, j, t), model.Pij_t(i, j, t), 1e-13);
    }
  }
}

TEST(chebyshevAcceleratorTest, CopiesRepeatEveryValueBitForBit) {
  const chebyshevAccelerator& cheb = jonesAccelerator();
  const std::unique_ptr<chebyshevAccelerator> copy(cheb.clone());
  chebyshevAccelerator assigned(cheb.getReplacementModel(), 20, 60, 5, 0.0, 2.0);
  assigned = cheb;
  EXPECT_NE(copy->getReplacementModel(), cheb.getReplacementModel());
  EXPECT_NE(assigned.getReplacementModel(), cheb.getReplacementModel());
  for (int i = 0; i < 20; ++i) {
    for (const double t : {0.0, 0.137, 1.2, 2.0}) {
      EXPECT_EQ(copy->Pij_t(i, 7, t), cheb.Pij_t(i, 7, t));
      EXPECT_EQ(copy->dPij_dt(7, i, t), cheb.dPij_dt(7, i, t));
      EXPECT_EQ(assigned.d2Pij_dt2(i, i, t), cheb.d2Pij_dt2(i, i, t));
    }
  }
}

TEST(chebyshevAcceleratorTest, DerivativeCoefficientsOfAKnownSeries) {
  // On [0, 2] read backwards (y = 1 - t), the expansion c = (0, 0, 1) is
  // T_2(y) = 2y^2 - 1, whose derivative in t is -4y = -4 T_1(y): the
  // coefficients (0, -4, 0), with the first one doubled as Chebyshev sums
  // take half of it.
  const nucJC model;
  const chebyshevAccelerator cheb(&model, 4, 3, 2, 0.0, 2.0);
  Vdouble derivative;
  cheb.chder({0.0, 0.0, 1.0}, derivative, 3);
  EXPECT_EQ(derivative, (Vdouble{0.0, -4.0, 0.0}));
  cheb.chder({0.0, 1.0, 0.0}, derivative, 3);  // T_1(y) = 1 - t: derivative -1
  EXPECT_EQ(derivative, (Vdouble{-2.0, 0.0, 0.0}));
}

TEST(chebyshevAcceleratorTest, UsingAsManyCoefficientsAsComputedStops) {
  const nucJC model;
  vantrelTest::expectStop(
      [&] { chebyshevAccelerator(&model, 4, 10, 10, 0.0, 2.0); }, 1,
      StrEq("\nerror in chebyshevAccelerator: a model is needed, and 0 <= coefficients used < coefficients "
            "computed\n"));
}

TEST(chebyshevAcceleratorTest, WholeMatrixEqualsEveryEntryBitForBit) {
  // Inside the interval, at its ends (where off-diagonal values fall back to
  // the exact ones), and outside it; also a table wider than its model.
  // The exact eigen form (through the pass-through accelerator) shares its
  // exponentials between entries and must still give every entry's bits.
  const chebyshevAccelerator& cheb = jonesAccelerator();
  const nucJC nucleotides;
  const chebyshevAccelerator wide(&nucleotides, 20, 60, 13, 0.0, 2.0);
  const vemAll wag(datMatrixHolder::wag);
  const trivialAccelerator exact(&wag);
  for (const pijAccelerator* accelerator : {static_cast<const pijAccelerator*>(&cheb),
                                            static_cast<const pijAccelerator*>(&wide),
                                            static_cast<const pijAccelerator*>(&exact)}) {
    const int n = accelerator->alphabetSize();
    std::vector<double> matrix(static_cast<std::size_t>(n * n));
    for (const double t : {0.0, 1e-6, 0.013, 0.37, 1.0, 1.999, 2.0, 2.5, 7.0}) {
      accelerator->fillPij_t(t, matrix.data());
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) EXPECT_EQ(matrix[i * n + j], accelerator->Pij_t(i, j, t)) << t << " " << i << " " << j;
      std::fill(matrix.begin(), matrix.end(), -1.0);
      accelerator->fillUpperPij_t(t, matrix.data());
      for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) EXPECT_EQ(matrix[i * n + j], accelerator->Pij_t(i, j, t)) << t << " " << i << " " << j;
    }
  }
}

TEST(chebyshevAcceleratorTest, ListedEntriesHaveTheBitsOfTheWholeMatrixAndOfTheDerivative) {
  // Lists of 0, 1, 7 (a part of a block), 20 and all 400 cells in any order,
  // repeats included, on the three accelerators above, at lengths inside the
  // interval, at its ends and beyond it.
  const chebyshevAccelerator& cheb = jonesAccelerator();
  const nucJC nucleotides;
  const chebyshevAccelerator wide(&nucleotides, 20, 60, 13, 0.0, 2.0);
  const vemAll wag(datMatrixHolder::wag);
  const trivialAccelerator exact(&wag);
  for (const pijAccelerator* accelerator : {static_cast<const pijAccelerator*>(&cheb),
                                            static_cast<const pijAccelerator*>(&wide),
                                            static_cast<const pijAccelerator*>(&exact)}) {
    const int n = accelerator->alphabetSize();
    std::vector<int> all(static_cast<std::size_t>(n * n));
    for (int c = 0; c < n * n; ++c) all[static_cast<std::size_t>(c)] = (c * 7 + 3) % (n * n);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{20}, all.size()}) {
      std::vector<int> cells(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())));
      if (count == 7) cells[6] = cells[0];
      const std::unique_ptr<pijCells> listed = accelerator->cellsOf(cells);
      EXPECT_EQ(listed->cells(), cells);
      std::vector<double> matrix(static_cast<std::size_t>(n * n));
      std::vector<double> values(cells.size());
      std::vector<double> slopes(cells.size());
      for (const double t : {0.0, 1e-6, 0.013, 0.37, 1.0, 1.999, 2.0, 2.5, 7.0}) {
        accelerator->fillPij_t(t, matrix.data());
        listed->values(t, values.data());
        listed->derivatives(t, slopes.data());
        for (std::size_t c = 0; c < cells.size(); ++c) {
          const int i = cells[c] / n;
          const int j = cells[c] % n;
          EXPECT_EQ(values[c], matrix[static_cast<std::size_t>(cells[c])]) << t << " " << i << " " << j;
          EXPECT_EQ(slopes[c], accelerator->dPij_dt(i, j, t)) << t << " " << i << " " << j;
        }
      }
    }
  }
}

TEST(chebyshevAcceleratorTest, UpperTriangleByColumnsHasTheBitsOfTheUpperTriangle) {
  // Inside the interval, at its ends (the fallbacks to the exact values) and
  // beyond it (no columns: the caller takes fillUpperPij_t); a table wider
  // than its model and the pass-through accelerator have no columns either.
  const chebyshevAccelerator& cheb = jonesAccelerator();
  std::vector<double> upper(400);
  std::vector<double> packed(400, -1.0);
  for (const double t : {0.0, 1e-6, 0.013, 0.37, 1.0, 1.999, 2.0, 2.5}) {
    const bool byColumns = cheb.fillUpperByColumns(t, packed.data());
    EXPECT_EQ(byColumns, t <= 2.0) << t;
    if (!byColumns) continue;
    cheb.fillUpperPij_t(t, upper.data());
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i <= j; ++i)
        EXPECT_EQ(packed[static_cast<std::size_t>(j * (j + 1) / 2 + i)], upper[static_cast<std::size_t>(i * 20 + j)])
            << t << " " << i << " " << j;
  }
  const nucJC nucleotides;
  const chebyshevAccelerator wide(&nucleotides, 20, 60, 13, 0.0, 2.0);
  const vemAll wag(datMatrixHolder::wag);
  const trivialAccelerator exact(&wag);
  EXPECT_FALSE(wide.fillUpperByColumns(0.3, packed.data()));
  EXPECT_FALSE(exact.fillUpperByColumns(0.3, packed.data()));
}
