/*
 * Pins down how simulateTree turns the random stream into leaf sequences. Most tests seed the
 * global generator zorRandom::r, look ahead at the fractions it will give or the state it will
 * reach, then run the simulation from that same seed and compare. The look-ahead helpers put the
 * state back, so they must run after the seeding and before generate_seqWithRateVector; the leaves
 * are read out only after that call. Where single draws can't be predicted simply, leaf
 * frequencies are held against the model's own probabilities within a few standard errors. The
 * last tests check the exact text of the stops on bad input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/zorRandom.h"
#include "simulation/simulateTree.h"
#include "simulationFixtures.h"
#include "testSupport.h"

using simulationFixtures::aminoAlphabet;
using simulationFixtures::nucleotideAlphabet;
using simulationFixtures::stateAfter;
using simulationFixtures::treeFromText;
using simulationFixtures::upcomingFractions;
using ::testing::StrEq;

namespace {

// The leaves of a simulation as name -> codes.
std::map<std::string, Vint> leafCodes(const sequenceContainer1G& sc) {
  // Keyed by name, so two leaves with the same name would collapse into one entry, the later
  // replacing the earlier.
  std::map<std::string, Vint> codes;
  for (const sequence& seq : sc) {
    Vint v;
    for (int i = 0; i < seq.seqLen(); ++i) v.push_back(seq[i]);
    codes[seq.name()] = v;
  }
  return codes;
}

// Codes drawn with a flat provider of p = 0.25 over 4 states: the fraction u
// gives floor(4u), so position i of the node visited k-th takes the state of
// draw k * n + i.
Vint blockOfDraws(const Vdouble& u, int block, int n) {
  // With block 1 and n = 25 this reads u[25] to u[49]; a fraction of 0.6 gives 2.4 and so state 2.
  // The vector must hold at least (block + 1) * n fractions.
  Vint v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<int>(u[static_cast<std::size_t>(block * n + i)] * 4.0));
  return v;
}

}  // namespace

TEST(simulateTreeTest, TwoLeafTreeMakesThreeDrawsPerPositionRootFirstThenSonsInOrder) {
  const int n = 25;
  const stochasticProcess flat = simulationFixtures::flatProcess(4, 0.25);
  const dendrix_v1_0_0::tree t = treeFromText("(A:0.1,B:0.2);");
  // The seed comes before both look-aheads. Each restores it, so the simulation below starts from
  // 12345 too and consumes the very fractions held in u.
  zorRandom::r = 12345;
  const Vdouble u = upcomingFractions(3 * n);
  const std::int64_t expectedState = stateAfter(3 * n);

  simulateTree sim(t, flat, nucleotideAlphabet());
  sim.generate_seqWithRateVector(Vdouble(n, 1.0), n);
  // Three nodes of 25 positions make 75 draws; one draw too many or too few would leave another
  // state here, even if the leaves came out right.
  EXPECT_EQ(zorRandom::r, expectedState);

  const sequenceContainer1G leaves = sim.toSeqDataWithoutInternalNodes();
  ASSERT_EQ(leaves.numberOfSeqs(), 2);
  // Leaves in node-id order, with the node's id and name.
  EXPECT_EQ(leaves.begin()->name(), "A");
  EXPECT_EQ(leaves.begin()->id(), 1);
  EXPECT_EQ((leaves.begin() + 1)->name(), "B");
  EXPECT_EQ((leaves.begin() + 1)->id(), 2);
  EXPECT_EQ(leaves.getAlphabet(), nucleotideAlphabet());
  std::map<std::string, Vint> codes = leafCodes(leaves);
  EXPECT_EQ(codes["A"], blockOfDraws(u, 1, n));
  EXPECT_EQ(codes["B"], blockOfDraws(u, 2, n));
}

// Unlike the flat provider, these probabilities depend on the branch and the rate, yet no
// character may need a second fraction: 3 nodes times 200 positions is 600 draws.
TEST(simulateTreeTest, ExactJukesCantorAlsoCostsOneDrawPerCharacter) {
  const int n = 200;
  const stochasticProcess jc = simulationFixtures::aaJCProcess();
  zorRandom::r = 99;
  const std::int64_t expectedState = stateAfter(3 * n);
  simulateTree sim(treeFromText("(A:0.4,B:1.3);"), jc, aminoAlphabet());
  sim.generate_seqWithRateVector(Vdouble(n, 1.5), n);
  EXPECT_EQ(zorRandom::r, expectedState);
}

TEST(simulateTreeTest, NodesAreVisitedInPreOrderAndSwappingSonsSwapsTheirDraws) {
  // Pre-order position of every leaf: the root is block 0.
  struct Case {
    std::string newick;
    std::map<std::string, int> block;
  };
  // In the last tree the root is block 0, D 1, the inner node above C 2, C 3, the node above B and
  // A 4, B 5 and A 6. Inner nodes use up a block as well, which is why the leaf numbers have gaps.
  const std::vector<Case> cases = {
      {"((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1);", {{"A", 2}, {"B", 3}, {"C", 5}, {"D", 6}}},
      {"((C:0.1,D:0.1):0.1,(A:0.1,B:0.1):0.1);", {{"C", 2}, {"D", 3}, {"A", 5}, {"B", 6}}},
      {"(D:0.1,(C:0.1,(B:0.1,A:0.1):0.1):0.1);", {{"D", 1}, {"C", 3}, {"B", 5}, {"A", 6}}},
  };
  const int n = 10;
  const stochasticProcess flat = simulationFixtures::flatProcess(4, 0.25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newick);
    zorRandom::r = 7;
    const Vdouble u = upcomingFractions(7 * n);
    simulateTree sim(treeFromText(c.newick), flat, nucleotideAlphabet());
    sim.generate_seqWithRateVector(Vdouble(n, 1.0), n);
    std::map<std::string, Vint> codes = leafCodes(sim.toSeqDataWithoutInternalNodes());
    // Checked first because codes[leaf] below would quietly insert an empty entry for a missing
    // leaf; it also shows that no inner node got into the output.
    ASSERT_EQ(codes.size(), 4u);
    for (const auto& [leaf, block] : c.block) EXPECT_EQ(codes[leaf], blockOfDraws(u, block, n)) << leaf;
  }
}

TEST(simulateTreeTest, RateZeroOrBranchZeroCopiesTheFatherAndStillDraws) {
  const int n = 60;
  const stochasticProcess jc = simulationFixtures::aaJCProcess();
  Vdouble rates(n, 1.0);
  // Positions 0, 3, ..., 57 get rate 0, which leaves 40 positions at rate 1.
  for (int i = 0; i < n; i += 3) rates[static_cast<std::size_t>(i)] = 0.0;
  zorRandom::r = 2024;
  // Only the root's fractions are needed, since a copied position must repeat the root's state.
  // The expected state still counts all 180 draws: a copy consumes its fraction too, so later
  // positions keep their place in the stream.
  const Vdouble u = upcomingFractions(n);
  const std::int64_t expectedState = stateAfter(3 * n);

  // A: branch of length 0; B: a long branch, copied only where the rate is 0.
  simulateTree sim(treeFromText("(A:0.0,B:5.0);"), jc, aminoAlphabet());
  sim.generate_seqWithRateVector(rates, n);
  EXPECT_EQ(zorRandom::r, expectedState);

  std::map<std::string, Vint> codes = leafCodes(sim.toSeqDataWithoutInternalNodes());
  int changedAtRateOne = 0;
  for (int i = 0; i < n; ++i) {
    // The root is uniform over the 20 amino acids: a fraction of 0.37 gives 7.4 and so state 7.
    const int root = static_cast<int>(u[static_cast<std::size_t>(i)] * 20.0);
    EXPECT_EQ(codes["A"][static_cast<std::size_t>(i)], root) << i;
    if (rates[static_cast<std::size_t>(i)] == 0.0) {
      EXPECT_EQ(codes["B"][static_cast<std::size_t>(i)], root) << i;
    } else if (codes["B"][static_cast<std::size_t>(i)] != root) {
      ++changedAtRateOne;
    }
  }
  // Over 5 substitutions per site almost every position of B has changed.
  EXPECT_GT(changedAtRateOne, 30);
}

TEST(simulateTreeTest, RootWithOneSonIsALeafOfTheOutput) {
  const int n = 8;
  const stochasticProcess flat = simulationFixtures::flatProcess(4, 0.25);
  zorRandom::r = 3;
  const Vdouble u = upcomingFractions(2 * n);
  simulateTree sim(treeFromText("(A:0.3);"), flat, nucleotideAlphabet());
  sim.generate_seqWithRateVector(Vdouble(n, 1.0), n);
  const sequenceContainer1G leaves = sim.toSeqDataWithoutInternalNodes();
  ASSERT_EQ(leaves.numberOfSeqs(), 2);
  EXPECT_EQ(leaves[0].name(), "");
  EXPECT_EQ(leaves[1].name(), "A");
  std::map<std::string, Vint> codes = leafCodes(leaves);
  EXPECT_EQ(codes[""], blockOfDraws(u, 0, n));
  EXPECT_EQ(codes["A"], blockOfDraws(u, 1, n));
}

TEST(simulateTreeTest, LengthZeroMakesNoDrawAndEmptyLeaves) {
  const stochasticProcess jc = simulationFixtures::aaJCProcess();
  zorRandom::r = 5;
  // Five nodes are visited but none has a position to fill, so the generator must still hold its
  // seed afterwards.
  simulateTree sim(treeFromText("((A:0.1,B:0.2):0.1,C:0.3);"), jc, aminoAlphabet());
  sim.generate_seqWithRateVector(Vdouble(), 0);
  EXPECT_EQ(zorRandom::r, 5);
  const sequenceContainer1G leaves = sim.toSeqDataWithoutInternalNodes();
  ASSERT_EQ(leaves.numberOfSeqs(), 3);
  for (const sequence& seq : leaves) EXPECT_EQ(seq.seqLen(), 0);
}

TEST(simulateTreeTest, RowsSummingToLessThanOneAreRetriedWithNewFractions) {
  // Rows sum to 0.5: a fraction below 0.5 gives floor(8u), any other is
  // thrown away and the next one tried.
  const int n = 40;
  const stochasticProcess half = simulationFixtures::flatProcess(4, 0.125);
  zorRandom::r = 11;
  // Generous on purpose: 360 fractions remain after the root's 40, while A needs about 80 on
  // average, as half of them are thrown away.
  const Vdouble u = upcomingFractions(10 * n);
  Vint expectedA;
  std::size_t next = n;  // the root took the first n fractions
  for (int i = 0; i < n; ++i) {
    while (u[next] >= 0.5) ++next;
    // If the next fractions are 0.7 and 0.3, the first is dropped and the second gives 2.4, state
    // 2; the character has then cost two draws.
    expectedA.push_back(static_cast<int>(u[next] * 8.0));
    ++next;
  }
  // Without a retry next would be exactly 80, and the test would not exercise the retry at all.
  ASSERT_GT(next, static_cast<std::size_t>(2 * n));  // some characters needed a second try
  const std::int64_t expectedState = stateAfter(static_cast<int>(next));

  simulateTree sim(treeFromText("(A:0.3);"), half, nucleotideAlphabet());
  sim.generate_seqWithRateVector(Vdouble(n, 1.0), n);
  EXPECT_EQ(zorRandom::r, expectedState);
  EXPECT_EQ(leafCodes(sim.toSeqDataWithoutInternalNodes())["A"], expectedA);
}

TEST(simulateTreeTest, JukesCantorLeavesAgreeWithTheClosedForm) {
  // Under Jukes-Cantor the uniform root is the stationary distribution, so
  // two leaves at path length d agree with probability
  // 1/20 + 19/20 exp(-20 d / 19). Odd positions evolve at twice the rate.
  const int n = 40000;
  const stochasticProcess jc = simulationFixtures::aaJCProcess();
  Vdouble rates(n, 1.0);
  for (int i = 1; i < n; i += 2) rates[static_cast<std::size_t>(i)] = 2.0;
  zorRandom::r = 31;
  simulateTree sim(treeFromText("(A:0.2,B:0.3);"), jc, aminoAlphabet());
  sim.generate_seqWithRateVector(rates, n);
  std::map<std::string, Vint> codes = leafCodes(sim.toSeqDataWithoutInternalNodes());

  for (int parity = 0; parity < 2; ++parity) {
    // The path A to B is 0.2 + 0.3 = 0.5 at even positions and 1.0 at odd ones, so the expected
    // agreement is about 0.611 and 0.382. A rate applied to the wrong position would pull both
    // shares off.
    const double d = 0.5 * (parity + 1);
    const double expected = 0.05 + 0.95 * std::exp(-20.0 * d / 19.0);
    int same = 0;
    for (int i = parity; i < n; i += 2)
      same += codes["A"][static_cast<std::size_t>(i)] == codes["B"][static_cast<std::size_t>(i)];
    const double observed = same / (n / 2.0);
    const double standardError = std::sqrt(expected * (1.0 - expected) / (n / 2.0));
    EXPECT_NEAR(observed, expected, 4.0 * standardError) << "path length " << d;
  }
}

TEST(simulateTreeTest, LongBranchReachesTheModelsStationaryFrequencies) {
  // Drawing from the father's row (not its column) of P(t) is what takes a
  // uniform root to the JTT frequencies after a long branch.
  const int n = 40000;
  const stochasticProcess jtt = simulationFixtures::jttProcess();
  zorRandom::r = 17;
  simulateTree sim(treeFromText("(A:20.0);"), jtt, aminoAlphabet());
  sim.generate_seqWithRateVector(Vdouble(n, 1.0), n);
  const Vint leaf = leafCodes(sim.toSeqDataWithoutInternalNodes())["A"];
  Vint counts(20, 0);
  for (const int c : leaf) ++counts[static_cast<std::size_t>(c)];
  for (int j = 0; j < 20; ++j) {
    const double pi = jtt.freq(j);
    // Five standard errors rather than four, as 20 states are checked in one run. For a frequency
    // of 0.05 the tolerance is about 0.0054.
    EXPECT_NEAR(counts[static_cast<std::size_t>(j)] / static_cast<double>(n), pi, 5.0 * std::sqrt(pi * (1 - pi) / n))
        << "state " << j;
  }
}

TEST(simulateTreeTest, SameSeedSameAlignment) {
  const stochasticProcess jtt = simulationFixtures::jttProcess();
  const dendrix_v1_0_0::tree t = treeFromText("((A:0.1,B:0.25):0.05,(C:0.3,D:0.02):0.1,E:0.7);");
  Vdouble rates;
  // The rates run from 0 to 1.6 and repeat after 17 positions, so both unchanged and evolving
  // positions are covered.
  for (int i = 0; i < 50; ++i) rates.push_back(0.1 * (i % 17));
  std::map<std::string, Vint> runs[2];
  for (auto& run : runs) {
    // Reseeded for each run; otherwise the second would carry on from where the first left the
    // stream.
    zorRandom::r = 2;
    simulateTree sim(t, jtt, aminoAlphabet());
    sim.generate_seqWithRateVector(rates, 50);
    run = leafCodes(sim.toSeqDataWithoutInternalNodes());
  }
  EXPECT_EQ(runs[0].size(), 5u);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(simulateTreeTest, RowsThatNeverReachTheFractionStopAfterTheRetryLimit) {
  // With every row summing to 0 no fraction can ever select a state, so only the retry limit ends
  // the search.
  const stochasticProcess zero = simulationFixtures::flatProcess(4, 0.0);
  const auto f = [&zero] {
    simulateTree sim(treeFromText("(A:0.3,B:0.1);"), zero, nucleotideAlphabet());
    sim.generate_seqWithRateVector(Vdouble(3, 1.0), 3);
  };
  vantrelTest::expectStop(
      [&] { f(); }, 1,
      StrEq("\nCould not give random character. The reason is probably that the Pij_t do not sum to one.\n"));
}

TEST(simulateTreeTest, TreeWithoutBranchLengthsIsRefusedBeforeAnyDraw) {
  const stochasticProcess jc = simulationFixtures::aaJCProcess();
  // Only the constructor runs here, so the stop has to come from it and not from the generation.
  const auto f = [&jc] { simulateTree sim(treeFromText("((A:0.1,B):0.2,C:0.3);"), jc, aminoAlphabet()); };
  vantrelTest::expectStop(
      [&] { f(); }, 1,
      StrEq("\nthe branch to the node B of the model tree has no length; the simulation of sequences needs "
            "a length of 0 or more on every branch\n"));
}

TEST(simulateTreeTest, RateVectorShorterThanTheSequenceIsRefused) {
  const stochasticProcess jc = simulationFixtures::aaJCProcess();
  const auto f = [&jc] {
    simulateTree sim(treeFromText("(A:0.1,B:0.2);"), jc, aminoAlphabet());
    // One rate short, the closest case to a valid vector, so a check that is off by one would
    // show.
    sim.generate_seqWithRateVector(Vdouble(9, 1.0), 10);
  };
  vantrelTest::expectStop(
      [&] { f(); }, 1,
      StrEq("\nthe rate vector holds 9 rates for 10 positions in simulateTree::generate_seqWithRateVector\n"));
}
