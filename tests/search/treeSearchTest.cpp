#include "search/treeSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../trees/treeTestSupport.h"
#include "modelFixtures.h"
#include "trees/newickText.h"

namespace {

using vantrelTest::makeProcess;
using vantrelTest::readReferenceAlignment;
using vantrelTest::readReferenceTree;
using vantrelTest::treeFromText;

// IQ-TREE 2.0.7 on sim12_wag.phy (the commands in tests/data/search/README.md): the
// log-likelihood of t12.tree with its lengths optimised under WAG+G4 with
// the shape fixed at 0.5, and the maximum-likelihood tree's under WAG+G4
// with the shape estimated (its topology is t12.tree's).
constexpr double iqtreeFixedTopology = -2642.3689;
constexpr double iqtreeSearch = -2642.3676;
constexpr double iqtreeAlpha = 0.5034;

// t12.tree's leaves shuffled: several interchanges and regrafts away.
const char* const scrambled =
    "(S01:0.1,(S06:0.1,S09:0.1):0.1,((S02:0.1,(S12:0.1,S05:0.1):0.1):0.1,(S10:0.1,((S04:0.1,S11:0.1):0.1,"
    "(S07:0.1,(S03:0.1,S08:0.1):0.1):0.1):0.1):0.1):0.1);";

TEST(treeSearch, branchLengthsOnAFixedTopologyReachIqtreesOptimum) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  treeSearchSettings settings;
  settings.optimiseAlpha = false;
  treeSearch search(sc, makeProcess("wag", 0.5, 4), readReferenceTree("t12.tree"), settings);
  double before = search.logLikelihood();
  for (int pass = 0; pass < 20; ++pass) {
    ASSERT_TRUE(search.optimiseBranchLengths());
    if (search.logLikelihood() - before < 1e-6) break;
    before = search.logLikelihood();
  }
  // the program's gamma categories come from a bisection of the quantiles
  // (tolerance 1e-5): about 1e-3 from exact ones
  EXPECT_NEAR(search.logLikelihood(), iqtreeFixedTopology, 1e-3);
  EXPECT_DOUBLE_EQ(search.alpha(), 0.5);
}

TEST(treeSearch, findsTheMaximumLikelihoodTreeFromAScrambledStart) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  treeSearch search(sc, makeProcess("wag", 1.0, 4), treeFromText(scrambled), treeSearchSettings());
  const double start = search.logLikelihood();
  ASSERT_TRUE(search.run());
  EXPECT_EQ(search.ending(), "converged");
  EXPECT_GT(search.report().interchangesTaken + search.report().regraftsTaken, 0);
  EXPECT_GT(search.logLikelihood(), start + 100.0);
  EXPECT_NEAR(search.logLikelihood(), iqtreeSearch, 2e-3);
  EXPECT_NEAR(search.alpha(), iqtreeAlpha, 2e-3);
  // the same topology as IQ-TREE's: the true tree's splits
  dendrix_v1_0_0::tree found = search.currentTree();
  dendrix_v1_0_0::tree truth = readReferenceTree("t12.tree");
  EXPECT_EQ(treesTest::splits(found), treesTest::splits(truth));
}

TEST(treeSearch, anEvaluationLimitEndsTheSearchAfterItsRound) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  treeSearchSettings limited;
  limited.evaluationLimit = 300;
  treeSearch search(sc, makeProcess("wag", 1.0, 4), treeFromText(scrambled), limited);
  ASSERT_TRUE(search.run());
  EXPECT_EQ(search.ending(), "evaluation limit");
  EXPECT_EQ(search.report().round, 1);
}

TEST(treeSearch, aStopFlagEndsTheSearch) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  std::atomic<bool> stop{false};
  treeSearch search(sc, makeProcess("wag", 1.0, 4), treeFromText(scrambled), treeSearchSettings());
  search.setStop(&stop);
  int phases = 0;
  search.setProgress([&](const treeSearchReport&) {
    if (++phases == 2) stop = true;
  });
  EXPECT_FALSE(search.run());
  EXPECT_EQ(phases, 2);
}

}  // namespace
