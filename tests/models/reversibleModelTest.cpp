/*
 * Holds the reversible substitution models to independent answers: closed forms for the nucleotide
 * families, matrix identities and finite differences for general matrices, and vemAll for an
 * amino-acid matrix. Matrices come out flat, with entry (i, j) at i * n + j, and the checks index
 * them that way. The parameter test depends on its order, since one hky model is changed step by
 * step and compared with an identity and a probability taken before the first change. The final
 * test turns to rates across sites and checks how invariableSites extends a gamma distribution.
 */
#include "models/reversibleModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "models/datMatrixHolder.h"
#include "models/invariableSites.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/vemAll.h"
#include "testSupport.h"

namespace {

// The buffer must hold n * n values before the call, because fillPij_t gets only a bare pointer
// and no size.
std::vector<double> matrixAt(const reversibleModel& m, double t) {
  const int n = m.alphabetSize();
  std::vector<double> p(static_cast<std::size_t>(n * n));
  m.fillPij_t(t, p.data());
  return p;
}

// The six exchangeabilities follow the order of the labels tested below, A-C, A-G, A-T, C-G, C-T,
// G-T. They all differ, as do the four frequencies, so a mix-up of two indices changes the matrix
// instead of cancelling out.
reversibleModel someGtr() {
  reversibleModel m = reversibleModel::gtr();
  m.setExchangeabilities(std::vector<double>{1.2, 4.5, 0.7, 0.9, 6.1, 1.0});
  m.setFrequencies(std::vector<double>{0.31, 0.18, 0.22, 0.29});
  return m;
}

}  // namespace

// K80 and F81 against their closed forms; JC against the closed-form model
// the program has always used.
TEST(reversibleModelTest, NucleotideFamiliesEqualTheirClosedForms) {
  const double kappa = 3.7;
  reversibleModel k80 = reversibleModel::k80();
  k80.setKappa(kappa);
  reversibleModel f81 = reversibleModel::f81();
  const std::vector<double> pi{0.1, 0.2, 0.3, 0.4};
  f81.setFrequencies(pi);
  const reversibleModel jc = reversibleModel::jc();
  const nucJC closed;
  for (const double t : {1e-6, 0.01, 0.3, 1.0, 4.0}) {
    SCOPED_TRACE(t);
    // K80: transversions beta, transitions kappa beta, 1 = (kappa + 2) beta.
    const double beta = 1.0 / (kappa + 2.0);
    // At t = 0 both exponentials are 1, which gives 0.25 + 0.25 + 0.5 = 1 on the diagonal and 0
    // elsewhere; for large t both vanish and every entry tends to 0.25.
    const double e4 = std::exp(-4.0 * beta * t);
    const double e2 = std::exp(-2.0 * (kappa + 1.0) * beta * t);
    // F81: P_ij = pi_j (1 - e) + delta_ij e, e = exp(-t / (1 - sum pi^2)).
    const double e = std::exp(-t / (1.0 - (0.01 + 0.04 + 0.09 + 0.16)));
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // With the states in the order A, C, G, T the even sums off the diagonal are exactly the
        // pairs (0, 2) and (1, 3).
        const bool transition = (i + j) % 2 == 0 && i != j;  // A-G, C-T
        const double k = i == j ? 0.25 + 0.25 * e4 + 0.5 * e2
                                : (transition ? 0.25 + 0.25 * e4 - 0.5 * e2 : 0.25 - 0.25 * e4);
        EXPECT_NEAR(k80.Pij_t(i, j, t), k, 1e-14);
        EXPECT_NEAR(f81.Pij_t(i, j, t), pi[static_cast<std::size_t>(j)] * (1.0 - e) + (i == j ? e : 0.0), 1e-14);
        EXPECT_NEAR(jc.Pij_t(i, j, t), closed.Pij_t(i, j, t), 1e-14);
        EXPECT_NEAR(jc.dPij_dt(i, j, t), closed.dPij_dt(i, j, t), 1e-13);
        EXPECT_NEAR(jc.d2Pij_dt2(i, j, t), closed.d2Pij_dt2(i, j, t), 1e-12);
      }
    }
  }
}

// The matrix of a general model: one expected substitution per unit time,
// Q_ij proportional to s_ij pi_j, rows of P summing to 1, detailed balance,
// P(s + t) = P(s) P(t), P(0) the identity exactly, the derivatives those of
// P, and fillPij_t the bits of Pij_t.
TEST(reversibleModelTest, GeneralMatricesKeepTheirInvariants) {
  const reversibleModel gtr = someGtr();
  const reversibleModel lg = reversibleModel::fromMatrix(datMatrixHolder::lg);
  for (const reversibleModel* m : {&gtr, &lg}) {
    const int n = m->alphabetSize();
    SCOPED_TRACE(n);
    const std::vector<double> q = m->rateMatrix();
    double mean = 0.0;
    // The diagonal of Q is negative, so subtracting it adds up the rate of leaving each state,
    // weighted by its frequency.
    for (int i = 0; i < n; ++i) mean -= m->freq(i) * q[static_cast<std::size_t>(i * n + i)];
    EXPECT_NEAR(mean, 1.0, 1e-13);
    // The common factor between Q_ij and s_ij pi_j is read off the entry (0, 1); the loop then
    // requires the same factor of every other pair above the diagonal.
    const double scale = q[1] / (m->exchangeabilityValues()[0] * m->freq(1));
    // Runs on across the rows, as the exchangeabilities are stored: with n = 4, row 0 uses 0 to 2
    // and the pair (1, 2) uses 3.
    std::size_t pair = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j, ++pair)
        EXPECT_NEAR(q[static_cast<std::size_t>(i * n + j)], scale * m->exchangeabilityValues()[pair] * m->freq(j),
                    1e-12);
    }
    const std::vector<double> zero = matrixAt(*m, 0.0);
    // The diagonal of a flat n by n matrix lies at the multiples of n + 1, for n = 4 at 0, 5, 10
    // and 15.
    for (int i = 0; i < n * n; ++i) EXPECT_EQ(zero[static_cast<std::size_t>(i)], i % (n + 1) == 0 ? 1.0 : 0.0);
    const double s = 0.13;
    const double t = 0.41;
    const std::vector<double> ps = matrixAt(*m, s);
    const std::vector<double> pt = matrixAt(*m, t);
    const std::vector<double> pst = matrixAt(*m, s + t);
    // Step of the central differences. Their truncation error shrinks with h squared, about 1e-10,
    // while rounding error grows as 1 / h, so a much smaller step would not be more accurate.
    const double h = 1e-5;
    for (int i = 0; i < n; ++i) {
      double row = 0.0;
      for (int j = 0; j < n; ++j) {
        const std::size_t ij = static_cast<std::size_t>(i * n + j);
        row += pt[ij];
        EXPECT_EQ(pt[ij], m->Pij_t(i, j, t));
        EXPECT_NEAR(m->freq(i) * pt[ij], m->freq(j) * pt[static_cast<std::size_t>(j * n + i)], 1e-15);
        double product = 0.0;
        for (int k = 0; k < n; ++k) product += ps[static_cast<std::size_t>(i * n + k)] * pt[static_cast<std::size_t>(k * n + j)];
        EXPECT_NEAR(product, pst[ij], 1e-14);
        EXPECT_NEAR(m->dPij_dt(i, j, t), (m->Pij_t(i, j, t + h) - m->Pij_t(i, j, t - h)) / (2 * h), 1e-8);
        // Differences the first derivative instead of taking a second difference of P, which would
        // divide the rounding error by h squared.
        EXPECT_NEAR(m->d2Pij_dt2(i, j, t), (m->dPij_dt(i, j, t + h) - m->dPij_dt(i, j, t - h)) / (2 * h), 1e-7);
      }
      EXPECT_NEAR(row, 1.0, 1e-14);
    }
  }
}

// An amino-acid matrix decomposed by Eigen gives the values of the
// program's own decomposition of it.
TEST(reversibleModelTest, MatrixModelsEqualTheFixedMatrices) {
  const reversibleModel lg = reversibleModel::fromMatrix(datMatrixHolder::lg);
  const vemAll fixed(datMatrixHolder::lg);
  for (const double t : {0.001, 0.1, 1.5}) {
    for (int i = 0; i < 20; ++i) {
      // The tolerances are far wider than the 1e-14 of the closed forms, so the two decompositions
      // need to agree only to about six decimals.
      EXPECT_NEAR(lg.freq(i), fixed.freq(i), 1e-6);
      for (int j = 0; j < 20; ++j) EXPECT_NEAR(lg.Pij_t(i, j, t), fixed.Pij_t(i, j, t), 2e-6) << i << " " << j;
    }
  }
}

// Parameters by family: names, Tracer's labels, bounds; the identity
// follows every change in place and only changes; copies are independent.
TEST(reversibleModelTest, ParametersAndIdentity) {
  struct family {
    reversibleModel model;
    std::vector<std::string> names;
  };
  const std::vector<family> families{{reversibleModel::jc(), {}},
                                     {reversibleModel::k80(), {"kappa"}},
                                     {reversibleModel::f81(), {"freqs"}},
                                     {reversibleModel::hky(), {"freqs", "kappa"}},
                                     {reversibleModel::gtr(), {"rates", "freqs"}},
                                     {reversibleModel::fromMatrix(datMatrixHolder::wag), {}}};
  for (const family& f : families) {
    // The comparison covers the order as well as the names: gtr lists rates before freqs, which
    // the indices 0 and 1 below rely on.
    std::vector<std::string> names;
    for (const modelParameter& p : f.model.parameters()) names.push_back(p.name);
    EXPECT_EQ(names, f.names);
  }
  const std::vector<modelParameter> gtr = reversibleModel::gtr().parameters();
  EXPECT_THAT(gtr[0].labels, ::testing::ElementsAre("r(A<->C)", "r(A<->G)", "r(A<->T)", "r(C<->G)", "r(C<->T)",
                                                    "r(G<->T)"));
  EXPECT_THAT(gtr[1].labels, ::testing::ElementsAre("pi(A)", "pi(C)", "pi(G)", "pi(T)"));
  EXPECT_EQ(gtr[1].type, modelParameter::kind::simplex);

  reversibleModel hky = reversibleModel::hky();
  const std::uint64_t start = hky.identity();
  const double p01 = hky.Pij_t(0, 1, 0.2);
  // Taken before the first change, so it must keep the old identity and probabilities while hky
  // moves on.
  std::unique_ptr<reversibleModel> copy(hky.clone());
  hky.setParameter("kappa", std::vector<double>{7.5});
  EXPECT_NE(hky.identity(), start);
  EXPECT_NE(hky.Pij_t(0, 1, 0.2), p01);
  EXPECT_EQ(copy->identity(), start);
  EXPECT_EQ(copy->Pij_t(0, 1, 0.2), p01);
  const std::uint64_t kappaChanged = hky.identity();
  // The values sum to 10, so the second frequency becomes 3 / 10.
  hky.setParameter("freqs", std::vector<double>{2.0, 3.0, 3.0, 2.0});  // normalised
  EXPECT_NE(hky.identity(), kappaChanged);
  EXPECT_DOUBLE_EQ(hky.freq(1), 0.3);
  // These frequencies are replaced before the next check. The two setters then restore kappa 2 and
  // equal frequencies, the values the check expects hky() to start with, so the identity must
  // depend on the values and not on the number of changes.
  hky.setParameter("freqs", std::vector<double>{0.2, 0.3, 0.3, 0.2});
  hky.setKappa(2.0);
  hky.setFrequencies(std::vector<double>{0.25, 0.25, 0.25, 0.25});
  EXPECT_EQ(hky.identity(), start);  // the same numbers, the same identity
  EXPECT_EQ(hky.Pij_t(0, 1, 0.2), p01);

  vantrelTest::expectStop([&] { hky.setParameter("rates", std::vector<double>(6, 1.0)); }, 1,
                          "\nerror in reversibleModel: the model has no parameter rates\n");
  vantrelTest::expectStop([&] { hky.setKappa(0.0); }, 1,
                          "\nerror in reversibleModel: kappa must be within [0.001, 1000], not 0.000000\n");
  // The frequencies do sum to 1, so it is the zeros alone that are refused.
  vantrelTest::expectStop([&] { hky.setFrequencies(std::vector<double>{0.5, 0.5, 0.0, 0.0}); }, 1,
                          "\nerror in reversibleModel: every value of freqs must be positive and finite, not "
                          "0.000000\n");
}

// +I: the zero-rate class first, the variable classes' rates divided by
// 1 - p, the mean rate 1 and the probabilities summing to 1.
TEST(reversibleModelTest, InvariableSitesKeepTheMeanRate) {
  const gammaDistribution gamma(0.7, 4);
  for (const double p : {0.0, 0.25, 0.9}) {
    const invariableSites d(gamma, p);
    // Four gamma classes plus the zero-rate class, which stays in place even when p is 0.
    ASSERT_EQ(d.categories(), 5);
    EXPECT_EQ(d.rates(0), 0.0);
    EXPECT_EQ(d.ratesProb(0), p);
    double mean = 0.0;
    double total = 0.0;
    for (int k = 0; k < 5; ++k) {
      mean += d.rates(k) * d.ratesProb(k);
      total += d.ratesProb(k);
    }
    EXPECT_NEAR(mean, 1.0, 1e-14);
    EXPECT_NEAR(total, 1.0, 1e-15);
    // The extra class shifts the others by one, so class 2 here is class 1 of the gamma. With p =
    // 0.9 its rate is ten times as high, which makes up for the sites that do not change.
    EXPECT_EQ(d.rates(2), gamma.rates(1) / (1.0 - p));
  }
  // A proportion of 1 would leave no variable sites and make the divisor 1 - p zero.
  vantrelTest::expectStop([&] { invariableSites(gamma, 1.0); }, 1,
                          "\nerror in invariableSites: the proportion of invariable sites must be within [0, 1), not "
                          "1.000000\n");
}
