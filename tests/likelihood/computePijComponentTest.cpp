/*
 * Fills transition matrices for branch lengths and compares the entries with what the
 * stochasticProcess returns when asked directly. computePijHomSpec holds the matrix of one length,
 * computePijGam holds one per node for each rate category, and fillReversiblePij writes a plain
 * array. The one-length form, itself checked entry by entry, then serves as the reference for the
 * array form. A small model with a zero frequency drives both into their error stop.
 */
#include "likelihood/computePijComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "likelihoodFixtures.h"
#include "models/replacementModel.h"
#include "testSupport.h"

using ::testing::StrEq;
using namespace likelihoodFixtures;

TEST(computePijHomSpecTest, DetailedBalanceAndRowsSumToOne) {
  const stochasticProcess sp = makeProcess("jones", 1.0, 4);
  computePijHomSpec p;
  p.fillPij(0.37, sp, 20, 0);
  for (int i = 0; i < 20; ++i) {
    double row = 0.0;
    for (int j = 0; j < 20; ++j) {
      row += p.getPij(i, j);
      if (j > i) {
        EXPECT_DOUBLE_EQ(sp.freq(i) * p.getPij(i, j), sp.freq(j) * p.getPij(j, i));
      }
      // Entries on and above the diagonal come straight from the process; those below are mirrored
      // through reversibility, P(i,j) = freq(j) * P(j,i) / freq(i). Exact equality also fixes the
      // order of operations: multiplying first and dividing last can round differently from
      // scaling by a precomputed ratio.
      EXPECT_EQ(p.getPij(i, j), j >= i ? sp.Pij_t(i, j, 0.37) : sp.freq(j) * sp.Pij_t(j, i, 0.37) / sp.freq(i));
    }
    EXPECT_NEAR(row, 1.0, 1e-9);
  }
}

TEST(computePijHomSpecTest, DerivativeOrdersComeFromTheProcess) {
  const stochasticProcess sp = makeProcess("aaJC", 1.0, 1);
  computePijHomSpec first, second;
  // The last argument is the derivative order: 0 gives probabilities, 1 the first derivative and 2
  // the second.
  first.fillPij(0.2, sp, 20, 1);
  second.fillPij(0.2, sp, 20, 2);
  EXPECT_EQ(first.getPij(0, 0), sp.dPij_dt(0, 0, 0.2));
  EXPECT_EQ(second.getPij(0, 3), sp.d2Pij_dt2(0, 3, 0.2));
  EXPECT_EQ(second.getPij(3, 0), sp.d2Pij_dt2(0, 3, 0.2));  // equal frequencies
}

TEST(computePijGamTest, CategoryCachesUseScaledBranches) {
  const dendrix_v1_0_0::tree et = treeFromText("((A:0.1,B:0.2):0.3,C:0.4,D:0.5);");
  const stochasticProcess sp = makeProcess("jones", 0.5, 4);
  computePijGam pi;
  pi.fillPij(et, sp, 20, 0);
  ASSERT_EQ(pi.categories(), 4);
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(pi[k].size(), et.getNodesNum());
    for (int c = 0; c < 20; ++c) EXPECT_EQ(pi[k].getPij(0, c, c), 0.0);  // the root's zero matrix
    // Node 2 is A, with length 0.1: t = 0.1 * (rate_k / 1) * 1.
    EXPECT_EQ(pi[k].getPij(2, 0, 1), sp.Pij_t(0, 1, 0.1 * (sp.rates(k) / sp.getGlobalRate()) * sp.getGlobalRate()));
  }
}

namespace {

// A four-state model with one frequency of zero.
class zeroFrequencyModel : public replacementModel {
public:
  zeroFrequencyModel* clone() const override { return new zeroFrequencyModel(*this); }
  double Pij_t(int i, int j, double) const override { return i == j ? 1.0 : 0.0; }
  // The frequencies still sum to 1, but the mirrored entry (1, 0) has freq(1) = 0 as its divisor,
  // which is the case the stop tests need.
  double freq(int i) const override { return i == 1 ? 0.0 : 1.0 / 3.0; }
  double dPij_dt(int, int, double) const override { return 0.0; }
  double d2Pij_dt2(int, int, double) const override { return 0.0; }
  int alphabetSize() const override { return 4; }
};

}  // namespace

TEST(computePijHomSpecTest, ZeroFrequencyStops) {
  const auto run = [] {
    const zeroFrequencyModel model;
    const trivialAccelerator accelerator(&model);
    const gammaDistribution distribution(1.0, 1);
    const stochasticProcess sp(&distribution, &accelerator);
    computePijHomSpec p;
    p.fillPij(0.1, sp, 4, 0);
  };
  vantrelTest::expectStop([&] { run(); }, 1, StrEq("\nerror in function fillPij\n"));
}

TEST(fillReversiblePijTest, EqualsTheEntryByEntryMatrixBitForBit) {
  // Chebyshev expansions (amino acids) and exact matrices (nucleotides),
  // lengths from 0 to far beyond the expansions' interval [0, 2], where the
  // exact values take over.
  const char* models[] = {"jones", "wag", "dayhoff", "aaJC", "nucJC"};
  const double lengths[] = {0.0, 1e-12, 1e-6, 0.001, 0.05, 0.37, 1.0, 1.999999, 2.0, 2.0000001, 3.7, 40.0};
  for (const char* name : models) {
    const stochasticProcess sp = makeProcess(name, 1.0, 4);
    const int n = sp.alphabetSize();
    std::vector<double> freq(static_cast<std::size_t>(n));
    // fillReversiblePij takes the frequencies as an array indexed by state, so they must be the
    // process's own for the two matrices to agree.
    for (int i = 0; i < n; ++i) freq[static_cast<std::size_t>(i)] = sp.freq(i);
    std::vector<double> m(static_cast<std::size_t>(n * n));
    for (const double t : lengths) {
      computePijHomSpec expected;
      expected.fillPij(t, sp, n, 0);
      // The buffer is reused for every length. Resetting it to -1, which no probability can be,
      // exposes an entry that was left unwritten instead of letting the value of the previous
      // length stand in for it.
      std::fill(m.begin(), m.end(), -1.0);
      fillReversiblePij(sp, freq.data(), n, t, m.data());
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          // Entry (i, j) lies at i * n + j, so (2, 3) of 20 states is element 43. Comparing bits
          // is stricter than ==, which takes 0.0 and -0.0 as equal.
          ASSERT_EQ(std::bit_cast<std::uint64_t>(m[static_cast<std::size_t>(i * n + j)]),
                    std::bit_cast<std::uint64_t>(expected.getPij(i, j)))
              << name << " t " << t << " entry " << i << " " << j;
        }
      }
    }
  }
}

TEST(fillReversiblePijTest, ZeroFrequencyStopsAsTheEntryByEntryMatrixDoes) {
  const auto run = [] {
    const zeroFrequencyModel model;
    const trivialAccelerator accelerator(&model);
    const gammaDistribution distribution(1.0, 1);
    const stochasticProcess sp(&distribution, &accelerator);
    const double freq[4] = {1.0 / 3.0, 0.0, 1.0 / 3.0, 1.0 / 3.0};
    double m[16];
    fillReversiblePij(sp, freq, 4, 0.1, m);
  };
  // The text names fillPij here too, so both ways of filling a matrix end with the same message
  // and status.
  vantrelTest::expectStop([&] { run(); }, 1, StrEq("\nerror in function fillPij\n"));
}
