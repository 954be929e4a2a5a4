#include "sampler/gammaDirichletPrior.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "common/zorRandom.h"
#include "modelFixtures.h"
#include "sampler/posteriorChain.h"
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
  EXPECT_EQ(gammaDirichletPrior(1, 0.1, 1, 1).option(), "gammadir:1,0.1,1,1");
  EXPECT_EQ(gammaDirichletPrior(1, 0.1, 1, 1).text(),
            "gamma-Dirichlet: tree length gamma with shape 1 and rate 0.1 (mean 10), relative lengths Dirichlet with 1 "
            "for a leaf's branch and 1 x 1 for an inner one");
}

// Without data a chain under the gamma-Dirichlet prior samples it: the tree
// length's mean and variance are the gamma's, and the inner branches' share
// of it the Dirichlet's, a c n_i / (a n_e + a c n_i); here 8 taxa (8 leaf
// branches, 5 inner ones) under gammadir(2, 1, 1, 2): mean 2, variance 2,
// inner share 10/18.
TEST(gammaDirichletPrior, aChainWithoutDataSamplesIt) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  sequenceContainer1G sc;
  for (int i = 0; i < 8; ++i)
    sc.add(sequence("?", std::string(1, static_cast<char>('A' + i)), "", i, vantrelTest::aminoAlphabet()));
  posteriorSettings settings;
  settings.categories = 4;
  settings.branchPrior = priorHolder(std::make_unique<gammaDirichletPrior>(2.0, 1.0, 1.0, 2.0));
  posteriorChain chain(sc, vantrelTest::makeProcess("JTT", 1.0, 4),
                       vantrelTest::treeFromText(
                           "((A:0.1,B:0.2):0.05,(C:0.3,(D:0.12,E:0.07):0.02):0.06,(F:0.5,(G:0.08,H:0.09):0.03):0.07);"),
                       1.0, 21, settings);
  chain.advance(5000, true);
  Vdouble lengths, innerShares;
  for (int i = 0; i < 20000; ++i) {
    chain.advance(5, false);
    lengths.push_back(chain.treeLength());
    std::vector<const dendrix_v1_0_0::tree::TreeNode*> nodes;
    chain.currentTree().getAllNodes(nodes, chain.currentTree().getRoot());
    double inner = 0.0;
    for (const auto* node : nodes)
      if (!node->isRoot() && !node->isLeaf()) inner += node->dis2father();
    innerShares.push_back(inner / chain.treeLength());
  }
  const auto summary = [](const Vdouble& trace) {
    const auto e = effectiveSampleSize::initialMonotone(trace);
    double sum = 0.0, squares = 0.0;
    for (const double x : trace) sum += x;
    const double mean = sum / static_cast<double>(trace.size());
    for (const double x : trace) squares += (x - mean) * (x - mean);
    return std::array<double, 3>{mean, squares / static_cast<double>(trace.size()), std::sqrt(e.variance / e.ess)};
  };
  const auto tl = summary(lengths), share = summary(innerShares);
  EXPECT_NEAR(tl[0], 2.0, 4.0 * tl[2]);
  EXPECT_NEAR(tl[1], 2.0, 0.25);
  EXPECT_NEAR(share[0], 10.0 / 18.0, 4.0 * share[2]);
  EXPECT_LT(tl[2], 0.05);
}
