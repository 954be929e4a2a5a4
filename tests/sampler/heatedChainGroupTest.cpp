// Metropolis-coupled chains: every chain of a group samples its tempered
// target, likelihood^beta x prior, against the target integrated on a grid;
// the swaps are accepted as often as their Metropolis ratio says; the
// screen's two stages keep a heated chain's target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "likelihood/likelihoodComputation.h"
#include "modelFixtures.h"
#include "sampler/heatedChainGroup.h"
#include "sampler/moveTable.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"
#include "traceSummary.h"
#include "trees/treeUtil.h"

namespace {

using vantrelTest::summarise;
using vantrelTest::traceSummary;

// The stewart6 alignment on its fixed tree, JTT with four gamma categories.
struct fixedTreeCase {
  sequenceContainer1G sc = vantrelTest::readReferenceAlignment("stewart6.phy");
  dendrix_v1_0_0::tree et = vantrelTest::readReferenceTree("stewart6.tree");
  stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
};

}  // namespace

// On a fixed tree only alpha moves; its tempered density at inverse
// temperature beta, L(alpha)^beta exp(-alpha) on [0.01, 100], is integrated
// on a grid by the plain likelihood (not the chains' engine). Every chain's
// mean alpha must be that target's, and each pair's swap acceptance the mean
// of min(1, exp((beta_a - beta_b)(lnL_b - lnL_a))) over the two targets.
TEST(HeatedChainGroupTest, EveryChainSamplesItsTemperedTargetAndSwapsFollowTheirRatio) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  fixedTreeCase data;
  constexpr int heated = 3;
  constexpr double heat = 1.0;
  // the grid: the log-likelihood of alpha, the targets negligible past 14
  std::vector<double> grid, logL;
  for (double a = 0.01; a < 14.0; a += 0.03) {
    stochasticProcess sp = vantrelTest::makeProcess("JTT", a, 4);
    grid.push_back(a);
    logL.push_back(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(data.et, data.sc, sp));
  }
  const double best = *std::max_element(logL.begin(), logL.end());
  // the normalised weights of the grid's points under each chain's target
  std::vector<std::vector<double>> weights(heated);
  std::vector<double> expectedMean(heated, 0.0);
  for (int i = 0; i < heated; ++i) {
    const double beta = heatedChainGroup::inverseTemperature(i, heat);
    double total = 0.0;
    for (std::size_t g = 0; g < grid.size(); ++g) {
      const double w = std::exp(beta * (logL[g] - best) - grid[g]);
      weights[static_cast<std::size_t>(i)].push_back(w);
      total += w;
    }
    for (std::size_t g = 0; g < grid.size(); ++g) {
      weights[static_cast<std::size_t>(i)][g] /= total;
      expectedMean[static_cast<std::size_t>(i)] += weights[static_cast<std::size_t>(i)][g] * grid[g];
    }
    // the last point holds no mass: the grid covers the target
    ASSERT_LT(weights[static_cast<std::size_t>(i)].back(), 1e-6);
  }

  posteriorSettings settings;
  settings.categories = 4;
  settings.weights.fix(moveParameter::topology);
  settings.weights.fix(moveParameter::branchLengths);
  heatedChainGroup group(data.sc, data.process, data.et, 1.0, 5, heated, heat, settings);
  EXPECT_EQ(group.chain(2).inverseTemperature(), 1.0 / 3.0);
  group.advance(2000, true);
  // the swaps of the burn-in are not counted
  long acceptedBefore[heated][heated] = {}, proposedBefore[heated][heated] = {};
  for (int a = 0; a < heated; ++a) {
    for (int b = a + 1; b < heated; ++b) {
      acceptedBefore[a][b] = group.swapsAccepted(a, b);
      proposedBefore[a][b] = group.swapsProposed(a, b);
    }
  }
  std::vector<Vdouble> alphas(heated);
  for (int s = 0; s < 6000; ++s) {
    group.advance(5, false);
    for (int i = 0; i < heated; ++i) alphas[static_cast<std::size_t>(i)].push_back(group.chain(i).alpha());
  }
  for (int i = 0; i < heated; ++i) {
    const traceSummary summary = summarise(alphas[static_cast<std::size_t>(i)]);
    EXPECT_NEAR(summary.mean, expectedMean[static_cast<std::size_t>(i)], 4.0 * summary.mcse)
        << "chain " << i << ", mcse " << summary.mcse;
    EXPECT_LT(summary.mcse, 0.02 * expectedMean[static_cast<std::size_t>(i)]) << "chain " << i;
  }
  for (int a = 0; a < heated; ++a) {
    for (int b = a + 1; b < heated; ++b) {
      const double betaA = heatedChainGroup::inverseTemperature(a, heat);
      const double betaB = heatedChainGroup::inverseTemperature(b, heat);
      double expected = 0.0;
      for (std::size_t g = 0; g < grid.size(); ++g)
        for (std::size_t h = 0; h < grid.size(); ++h)
          expected += weights[static_cast<std::size_t>(a)][g] * weights[static_cast<std::size_t>(b)][h] *
                      std::min(1.0, std::exp(heatedChainGroup::swapLogRatio(betaA, logL[g], betaB, logL[h])));
      const long proposed = group.swapsProposed(a, b) - proposedBefore[a][b];
      const long accepted = group.swapsAccepted(a, b) - acceptedBefore[a][b];
      ASSERT_GT(proposed, 8000);
      EXPECT_NEAR(static_cast<double>(accepted) / static_cast<double>(proposed), expected, 0.02)
          << "heats " << a << " and " << b;
    }
  }
}

// With every move, a heated chain judged by the screen first (two stages,
// each raised to its heat) samples the same tempered target as one without a
// screen.
TEST(HeatedChainGroupTest, TheScreenKeepsAHeatedChainsTarget) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  fixedTreeCase data;
  struct summary {
    traceSummary alpha, length;
  };
  const auto hotChain = [&](int screen, std::int64_t seed) {
    posteriorSettings settings;
    settings.categories = 4;
    settings.screenCategories = screen;
    heatedChainGroup group(data.sc, data.process, data.et, 1.0, seed, 2, 1.0, settings);
    group.advance(2000, true);
    Vdouble alphas, lengths;
    for (int s = 0; s < 4000; ++s) {
      group.advance(10, false);
      alphas.push_back(group.chain(1).alpha());
      lengths.push_back(group.chain(1).treeLength());
    }
    if (screen > 0) {
      EXPECT_GT(group.chain(1).screened(), 0);
    }
    return summary{summarise(alphas), summarise(lengths)};
  };
  const summary plain = hotChain(0, 31);
  const summary screened = hotChain(2, 32);
  EXPECT_LT(std::abs(plain.alpha.mean - screened.alpha.mean), 4.0 * std::hypot(plain.alpha.mcse, screened.alpha.mcse));
  EXPECT_LT(std::abs(plain.length.mean - screened.length.mean),
            4.0 * std::hypot(plain.length.mcse, screened.length.mcse));
}

// A group of one chain is that chain, step for step; bad settings stop with
// a message.
TEST(HeatedChainGroupTest, OneChainIsAPlainChainAndBadSettingsStop) {
  fixedTreeCase data;
  posteriorSettings settings;
  settings.categories = 4;
  heatedChainGroup group(data.sc, data.process, data.et, 1.0, 9, 1, 0.1, settings);
  posteriorChain chain(data.sc, data.process, data.et, 1.0, 9, settings);
  group.advance(300, true);
  group.advance(200, false);
  chain.advance(300, true);
  chain.advance(200, false);
  EXPECT_EQ(group.cold().logLikelihood(), chain.logLikelihood());
  EXPECT_EQ(group.cold().streamState(), chain.streamState());
  vantrelTest::expectStop([&] { heatedChainGroup(data.sc, data.process, data.et, 1.0, 9, 0, 0.1, settings); }, 1,
                          "\nThe number of heated chains must be 1 or more\n");
  vantrelTest::expectStop([&] { heatedChainGroup(data.sc, data.process, data.et, 1.0, 9, 2, 0.0, settings); }, 1,
                          "\nThe heat of heated chains must be a number above 0\n");
}
