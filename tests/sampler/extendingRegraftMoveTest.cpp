// The regraft with a local bias: its undo, its locality, and the prior it
// samples without data, which a wrong Hastings factor would bend.
#include "sampler/extendingRegraftMove.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../trees/treeTestSupport.h"
#include "analysis/effectiveSampleSize.h"
#include "common/zorRandom.h"
#include "modelFixtures.h"
#include "sampler/posteriorChain.h"
#include "sequences/sequenceContainer1G.h"

using dendrix_v1_0_0::tree;
using vantrelTest::treeFromText;

namespace {

sequenceContainer1G missingAlignment(int taxa) {
  sequenceContainer1G sc;
  for (int i = 0; i < taxa; ++i)
    sc.add(sequence("?", std::string(1, static_cast<char>('A' + i)), "", sc.numberOfSeqs(),
                    vantrelTest::aminoAlphabet()));
  return sc;
}

// The tree's text with every length's bits: equal only when bit for bit.
std::string exactText(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::string out;
  for (const auto* node : nodes) {
    out += node->name() + ":" + std::to_string(std::bit_cast<std::uint64_t>(node->dis2father())) + "<";
    for (const auto* son : node->sons) out += son->name() + ",";
    out += ">";
  }
  return out;
}

// Topology moves by eSPR alone, the lengths and alpha by their own moves.
posteriorSettings extendedOnly() {
  posteriorSettings settings;
  settings.categories = 4;
  settings.weights.set("NNI", 0.0);
  settings.weights.set("SPR", 0.0);
  settings.weights.set("eSPR", 4.0);
  return settings;
}

}  // namespace

// A proposal changes the topology by one regraft, mostly near the pruned
// subtree (the splits that differ are few); restore brings back every bit.
TEST(extendingRegraftMove, proposesNearRegraftsAndRestoresExactly) {
  zorRandom::r = 4711;
  const std::string text =
      "((A:0.1,B:0.2):0.05,(C:0.3,(D:0.12,E:0.07):0.02):0.06,((F:0.5,(G:0.08,H:0.09):0.03):0.07,"
      "((I:0.1,J:0.2):0.1,(K:0.1,(L:0.1,M:0.1):0.1):0.1):0.1):0.1);";
  posteriorState s(treeFromText(text), vantrelTest::makeProcess("JTT", 0.7, 4));
  extendingRegraftMove move;
  std::map<std::size_t, int> changedSplits;
  int proposed = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const std::string before = exactText(s.et);
    const auto splitsBefore = treesTest::splits(s.et);
    double logHastings = 0.0;
    const posteriorMove::outcome o = move.propose(s, logHastings);
    if (o != posteriorMove::outcome::proposed) {
      EXPECT_EQ(exactText(s.et), before);
      continue;
    }
    ++proposed;
    EXPECT_TRUE(std::isfinite(logHastings));
    const auto splitsAfter = treesTest::splits(s.et);
    std::size_t lost = 0;
    for (const auto& split : splitsBefore) lost += splitsAfter.count(split) == 0 ? 1 : 0;
    ++changedSplits[lost];
    move.restore(s);
    ASSERT_EQ(exactText(s.et), before) << "trial " << trial;
    if (trial % 3 == 0) move.propose(s, logHastings);
  }
  EXPECT_GT(proposed, 1200);
  // A regraft k branches away changes at most k splits: a walk that stops
  // after each branch with probability 1/2 changes none or one split in most
  // proposals, and seldom more than three.
  int near = changedSplits[0] + changedSplits[1];
  int far = 0;
  for (const auto& [lost, n] : changedSplits)
    if (lost > 3) far += n;
  EXPECT_GT(near, proposed / 2);
  EXPECT_LT(far, proposed / 10);
  EXPECT_GT(far, 0);
}

// Without data the chain samples the prior: every topology of five and of
// six taxa equally often (chi-square, samples far enough apart to be
// nearly independent, the 0.999 quantile), and the mean of one branch 0.1 within four Monte Carlo
// standard errors.
TEST(extendingRegraftMove, withoutDataTheChainSamplesThePrior) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  const struct {
    int taxa;
    const char* start;
    std::size_t topologies;
    double quantile;  // of chi-square with topologies - 1 degrees of freedom
    int samples;
    int thin;
  } cases[] = {{5, "((A:0.1,B:0.1):0.1,C:0.1,(D:0.1,E:0.1):0.1);", 15, 36.12, 3000, 30},
               {6, "((A:0.1,B:0.1):0.1,(C:0.1,F:0.1):0.1,(D:0.1,E:0.1):0.1);", 105, 153.2, 4000, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taxa);
    const sequenceContainer1G data = missingAlignment(c.taxa);
    posteriorChain chain(data, vantrelTest::makeProcess("JTT", 1.0, 4), treeFromText(c.start), 0.5, 17,
                         extendedOnly());
    chain.advance(2000, true);
    std::map<std::set<std::set<std::string>>, int> counts;
    Vdouble branchOfA;
    for (int i = 0; i < c.samples; ++i) {
      chain.advance(c.thin, false);
      ++counts[treesTest::splits(chain.currentTree())];
      std::vector<const tree::TreeNode*> leaves;
      chain.currentTree().getAllLeaves(leaves, chain.currentTree().getRoot());
      for (const auto* leaf : leaves)
        if (leaf->name() == "A") branchOfA.push_back(leaf->dis2father());
    }
    EXPECT_EQ(counts.size(), c.topologies);
    double chi2 = 0.0;
    const double expected = static_cast<double>(c.samples) / static_cast<double>(c.topologies);
    for (const auto& [topology, n] : counts) chi2 += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi2, c.quantile);
    const auto e = effectiveSampleSize::initialMonotone(branchOfA);
    double sum = 0.0;
    for (const double x : branchOfA) sum += x;
    EXPECT_NEAR(sum / static_cast<double>(branchOfA.size()), 0.1, 4.0 * std::sqrt(e.variance / e.ess));
    for (const auto& move : chain.moves()) {
      if (move.name == "eSPR") {
        EXPECT_GT(move.accepted, c.samples);
      }
    }
  }
}
