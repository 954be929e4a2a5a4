/*
 * Tests the sampling chain from outside: how it draws its start, what a step may change, what it
 * writes and which input it refuses. The tests lean on the shared generator state zorRandom::r,
 * which they set just before building a chain, so that the test can make the same draws itself or
 * repeat a whole run. A run goes through makeBurnInSteps, resetCounters, makeInferenceSteps and
 * finishOutput, and the finished files are read after that last call. Likelihoods and states are
 * compared with exact equality against a fresh computation or an earlier snapshot, so even a
 * rounding difference fails.
 */
#include "mcmc/Chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>
#include <iostream>
#include <sstream>

#include "common/someUtil.h"
#include "common/zorRandom.h"
#include "likelihood/likelihoodComputation.h"
#include "mcmc/chainFiles.h"
#include "mcmcFixtures.h"
#include "testSupport.h"
#include "trees/nj.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using dendrix_v1_0_0::tree;
using namespace mcmcFixtures;

namespace {

std::string newick(const tree& et) {
  std::ostringstream out;
  et.output(out, tree::PHYLIP_TREE, false);
  return out.str();
}

// vantrel's files of a chain named base.
std::unique_ptr<chainOutput> files(const std::string& base) { return std::make_unique<chainFiles>(base); }

// A final newline adds no empty entry, and empty text gives an empty vector, so the size counts
// the records of a file that ends each one with a newline.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

// Every chain test runs in its own working directory (chainTree.txt,
// initTree.txt).
class ChainTest : public ::testing::Test {
protected:
  // Declared first, so the directory exists before the other members are built and is removed
  // after they are destroyed.
  vantrelTest::ScratchDir scratch{true};
  // Chains get a pointer to this process, and it is const: a test that needs another alpha has to
  // copy it first, as the likelihood checks do.
  const stochasticProcess process = nucleotideProcess();
  const sequenceContainer1G data = ratesAlignment();
  const samplerSettings parameters = quickParameters();
};

// Everything of a chain's state, exactly: the tree's nodes in order with
// their names, fathers and branch lengths, the two alphas and the
// log-likelihood.
struct chainState {
  std::vector<std::tuple<std::string, int, double>> nodes;
  double alpha;
  // The alpha held by the rate distribution, kept beside the chain's own so that a step which
  // restores just one of the two shows up as a changed state.
  double priorAlpha;
  double logLikelihood;
  bool operator==(const chainState&) const = default;
};

// Flattens the chain into values that no longer refer to it, so a snapshot stays valid while the
// chain moves on. Nodes are recorded in the order getAllNodes visits them from the root, and the
// father's id is stored rather than its address; the root, which has no father, gets -1. A
// topology change that keeps all names and lengths is therefore still noticed.
chainState stateOf(const Chain& chain) {
  chainState state{{}, chain.getCurrentAlpha(), chain.getRateDistribution().getAlpha(), chain.getLogLikelihood()};
  std::vector<const tree::TreeNode*> nodes;
  chain.getTree().getAllNodes(nodes, chain.getTree().getRoot());
  for (const tree::TreeNode* node : nodes) {
    const int father = node->father() == nullptr ? -1 : node->father()->id();
    state.nodes.emplace_back(node->name(), father, node->dis2father());
  }
  return state;
}

// Keeps what a chain tells.
class recordingSink : public progressSink {
public:
  // Appends, because the text of one run arrives in many pieces and the test checks the joined
  // whole.
  void progress(std::string_view text) override { progressText += text; }
  void note(std::string_view text) override { noteText += text; }
  std::string progressText;
  std::string noteText;
};

// The starting alpha is a fraction of 2 with a floor of 0.01: a draw of 0.25 gives 0.5, while
// 0.001 would give 0.002 and is raised to 0.01.
double expectedStartAlpha(double fraction) { return std::max(fraction * 2.0, 0.01); }

}  // namespace

TEST_F(ChainTest, RandomStartDrawsTheDistancesRowByRowThenAlpha) {
  zorRandom::r = 2;
  // Six sequences need 6 * 5 / 2 = 15 distances. They are drawn for the pairs (0,1), (0,2) up to
  // (4,5) and mirrored, with the diagonal left at zero. Drawing in another order would hand the
  // same numbers to other pairs and so give another tree.
  VVdouble table(6, Vdouble(6, 0.0));
  for (int j = 0; j < 6; ++j)
    for (int k = j + 1; k < 6; ++k) table[j][k] = table[k][j] = zorRandom::giveUniformBelow(2.0);
  const double alphaFraction = zorRandom::giveUniformFraction();
  const tree expectedTree = NJalg::computeNJtree(table, {"S1", "S2", "S3", "S4", "S5", "S6"});

  // Back to the same seed, so that the constructor meets the 16 numbers just drawn: 15 distances,
  // then alpha.
  zorRandom::r = 2;
  const Chain chain(data, &process, parameters, files(scratch.file("c")));
  EXPECT_EQ(newick(chain.getTree()), newick(expectedTree));
  EXPECT_EQ(chain.getCurrentAlpha(), expectedStartAlpha(alphaFraction));
  EXPECT_EQ(chain.getRateDistribution().getAlpha(), chain.getCurrentAlpha());
  EXPECT_EQ(chain.getRateDistribution().categories(), 4);
  // The reference is computed from scratch on a copy of the process that carries the chain's
  // alpha; the fixture's process keeps its own alpha.
  EXPECT_EQ(chain.getLogLikelihood(),
            likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(chain.getTree(), data, [&] {
              stochasticProcess sp(process);
              static_cast<gammaDistribution*>(sp.distr())->setAlpha(chain.getCurrentAlpha());
              return sp;
            }()));
  // With no tree given there is no initTree.txt; the tests with a starting tree find one.
  EXPECT_FALSE(std::filesystem::exists("initTree.txt"));
  // Streamed under the temporary names until the run is complete.
  EXPECT_EQ(vantrelTest::readFile(scratch.file("c_res.txt.partial")), "step\tlikelihood\talpha\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch.file("c_trees.txt.partial")));
  EXPECT_EQ(vantrelTest::readFile(scratch.file("c_trees.txt.partial")), "");
  EXPECT_FALSE(std::filesystem::exists(scratch.file("c_res.txt")));
}

TEST_F(ChainTest, GivenTreeWithLengthsIsUsedUnchanged) {
  const tree start =
      treeFromText("((S1:0.1,S2:0.2):0.05,(S3:0.3,S4:0.4):0.06,(S5:0.5,S6:0.6):0.07);");
  zorRandom::r = 5;
  // Peeks at the next draw and puts the generator back. Alpha has to be the chain's first draw
  // here: if the constructor also drew lengths for a tree that already has them, the expected
  // alpha would no longer match.
  const double alphaFraction = [] {
    const std::int64_t saved = zorRandom::r;
    const double u = zorRandom::giveUniformFraction();
    zorRandom::r = saved;
    return u;
  }();
  const Chain chain(start, data, &process, parameters, files(scratch.file("c")));
  EXPECT_EQ(newick(chain.getTree()), newick(start));
  EXPECT_EQ(chain.getCurrentAlpha(), expectedStartAlpha(alphaFraction));
  EXPECT_EQ(vantrelTest::readFile("initTree.txt"), newick(start));
}

TEST_F(ChainTest, GivenTreeWithoutLengthsGetsOneDrawPerBranch) {
  const tree start = treeFromText("((S1,S2),(S3,S4),(S5,S6));");
  zorRandom::r = 9;
  // Six leaves under a trifurcating root with three inner nodes make 10 nodes and so 9 branches.
  // The nine lengths come before the alpha draw.
  std::vector<double> draws;
  for (int i = 0; i < 9; ++i) draws.push_back(zorRandom::giveUniformBelow(2.0));
  const double alphaFraction = zorRandom::giveUniformFraction();
  zorRandom::r = 9;
  const Chain chain(start, data, &process, parameters, files(scratch.file("c")));
  std::vector<const tree::TreeNode*> nodes;
  chain.getTree().getAllNodes(nodes, chain.getTree().getRoot());
  // An assertion that ends the test, since the loop below reads draws[i - 1] and more than 10
  // nodes would run past the nine draws.
  ASSERT_EQ(nodes.size(), 10u);
  // The root has no branch above it, so it takes no draw and keeps the length -1; node i then
  // matches draw i - 1.
  EXPECT_EQ(nodes[0]->dis2father(), -1.0);
  for (std::size_t i = 1; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->dis2father(), draws[i - 1]);
  EXPECT_EQ(chain.getCurrentAlpha(), expectedStartAlpha(alphaFraction));
  EXPECT_EQ(vantrelTest::readFile("initTree.txt"), newick(chain.getTree()));
}

TEST_F(ChainTest, MoveTableHasFiveGlobalTwoAlphaThreeInterchange) {
  zorRandom::r = 2;
  const Chain chain(data, &process, parameters);
  const std::vector<std::string> expected = {"global", "global", "global", "global", "global",
                                             "alpha",  "alpha",  "NNI",    "NNI",    "NNI"};
  EXPECT_EQ(chain.getMoves().slotNames(), expected);
  // Calibration and the burn-in summary visit the moves in this order.
  std::vector<std::string> listed;
  // The list of moves is not the table of slots: "local" is listed here although it fills none of
  // the ten slots above.
  for (std::size_t i = 0; i < chain.getMoves().size(); ++i) listed.push_back(chain.getMoves()[i].getLogName());
  EXPECT_EQ(listed, (std::vector<std::string>{"alpha", "local", "global", "NNI"}));
}

TEST_F(ChainTest, BurnInAndInferenceRecordsAndSamples) {
  zorRandom::r = 2;
  Chain chain(data, &process, parameters, files(scratch.file("c")));
  chain.makeBurnInSteps(200, 100);
  // Each step makes one proposal, so 200 steps count 200.
  EXPECT_EQ(chain.getStepCounters().getTotalProposals(), 200);
  EXPECT_EQ(chain.getMove("local").counters().getTotalProposals(), 0);
  chain.resetCounters();
  chain.makeInferenceSteps(100, true, true);
  // One sample every 10 inference steps: 100 steps give 10, and each position has accumulated all
  // of them.
  EXPECT_EQ(chain.getSampleCount(), 10);
  for (int p = 0; p < data.seqLen(); ++p) EXPECT_EQ(chain.getAccumulated(p).getWeight(), 10);

  // Must come before the files are read: until then the results are under their .partial names.
  chain.finishOutput();
  const std::vector<std::string> res = lines(vantrelTest::readFile(scratch.file("c_res.txt")));
  // A header, 200 / 10 = 20 burn-in records and 100 / 10 = 10 inference records. The step column
  // starts again at 10 for the inference part, hence the two loops.
  ASSERT_EQ(res.size(), 1u + 20u + 10u);
  EXPECT_EQ(res[0], "step\tlikelihood\talpha");
  for (int i = 1; i <= 20; ++i) EXPECT_THAT(res[i], StartsWith(int2string(10 * i) + "\t"));
  for (int i = 1; i <= 10; ++i) EXPECT_THAT(res[20 + i], StartsWith(int2string(10 * i) + "\t"));

  const std::vector<std::string> log = lines(vantrelTest::readFile(scratch.file("c_Log.txt")));
  EXPECT_THAT(log, ::testing::Contains("step= 100"));
  EXPECT_THAT(log, ::testing::Contains("step= 200"));
  EXPECT_THAT(log, ::testing::Contains("------------------------------------------"));
  EXPECT_THAT(log.back(), StartsWith("NNI acc= "));
  // The summary ends with the moves in list order, so the third line from the end is "local"; with
  // 0 acceptances out of 0 proposals its ratio is not a number.
  EXPECT_THAT(log[log.size() - 3], HasSubstr("nan"));  // the one-branch move is never drawn

  // Normalised samples: the running means of the rates have mean 1.
  EXPECT_NEAR(computeAverage(chain.getRates()), 1.0, 1e-12);
  // The state invariants after the run.
  EXPECT_EQ(chain.getRateDistribution().getAlpha(), chain.getCurrentAlpha());
  stochasticProcess sp(process);
  static_cast<gammaDistribution*>(sp.distr())->setAlpha(chain.getCurrentAlpha());
  EXPECT_EQ(chain.getLogLikelihood(),
            likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(chain.getTree(), data, sp));
  EXPECT_EQ(vantrelTest::readFile("chainTree.txt").empty(), false);
}

TEST_F(ChainTest, RejectedMovesOfEveryKindLeaveTheStateExactlyAsItWas) {
  zorRandom::r = 4;
  Chain chain(data, &process, parameters);
  std::map<std::string, int> rejected;
  const std::vector<std::string> drawn = {"alpha", "global", "NNI"};
  // Steps are made one at a time so that each can be judged. The interval of 1000000 lies far
  // beyond the 600 steps, so it is never reached.
  for (int step = 0; step < 600; ++step) {
    const chainState before = stateOf(chain);
    std::map<std::string, int> proposals;
    for (const std::string& name : drawn) proposals[name] = chain.getMove(name).counters().getTotalProposals();
    const int accepted = chain.getStepCounters().getTotalAcceptances();
    chain.makeBurnInSteps(1, 1000000);
    // An accepted step may change the state, so only rejected ones are compared with the snapshot.
    if (chain.getStepCounters().getTotalAcceptances() != accepted) continue;
    ASSERT_TRUE(stateOf(chain) == before) << "step " << step;
    for (const std::string& name : drawn) {
      // The move whose proposal count grew is the one that was rejected in this step.
      if (chain.getMove(name).counters().getTotalProposals() != proposals[name]) ++rejected[name];
    }
  }
  // Without at least three rejections of every kind the comparison above could pass having hardly
  // tested one of them.
  for (const std::string& name : drawn) EXPECT_GT(rejected[name], 2) << name;
  // The kept likelihood is still that of the state: the engine holds no
  // trace of the rejected candidates.
  stochasticProcess sp(process);
  static_cast<gammaDistribution*>(sp.distr())->setAlpha(chain.getCurrentAlpha());
  EXPECT_EQ(chain.getLogLikelihood(),
            likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(chain.getTree(), data, sp));
}

TEST_F(ChainTest, ProgressGoesToTheSinkAndAChainWithoutOutputWritesNothing) {
  // Reseeds on every call, so the three runs differ in nothing but their output and sink. The sink
  // is passed as a plain pointer and outlives the chain, which ends with the call.
  const auto run = [&](std::unique_ptr<chainOutput> output, progressSink* sink) {
    zorRandom::r = 2;
    Chain chain(data, &process, parameters, std::move(output), sink);
    chain.makeBurnInSteps(150, 50);
    chain.resetCounters();
    chain.makeInferenceSteps(120, true, true);
    chain.finishOutput();
    return std::make_pair(chain.getRates(), stateOf(chain));
  };
  recordingSink quiet;
  const auto withoutFiles = run(nullptr, &quiet);
  // Has to be checked before the third run, which writes its files into this same directory.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  const auto silent = run(nullptr, nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  recordingSink sink;
  const auto withFiles = run(files(scratch.file("c")), &sink);
  // Neither files nor sink change the chain itself.
  EXPECT_EQ(withoutFiles, silent);
  EXPECT_EQ(withFiles, silent);
  EXPECT_EQ(quiet.progressText, sink.progressText);

  // One "." per step; at every sample (every 10 inference steps) "alpha = "
  // and the alpha that the record of that step holds.
  const std::vector<std::string> told = lines(sink.progressText);
  const std::vector<std::string> res = lines(vantrelTest::readFile(scratch.file("c_res.txt")));
  ASSERT_EQ(told.size(), 12u);
  ASSERT_EQ(res.size(), 1u + 15u + 12u);
  for (std::size_t i = 0; i < told.size(); ++i) {
    // The first line also holds the dots of the burn-in, 150 + 10 = 160; later ones hold the 10
    // steps since the previous sample. In the results, the header and 15 burn-in records fill
    // entries 0 to 15, so sample i is entry 16 + i, and alpha is the text after its last tab.
    const std::string dots(i == 0 ? 160 : 10, '.');
    const std::string record = res[16 + i];
    EXPECT_EQ(told[i], dots + "alpha = " + record.substr(record.rfind('\t') + 1)) << i;
  }
  EXPECT_EQ(sink.noteText, "");
}

TEST_F(ChainTest, RejectedAlphaMoveRestoresAlphaAndLikelihoodExactly) {
  zorRandom::r = 4;
  Chain chain(data, &process, parameters, files(scratch.file("c")));
  int rejectedAlphaMoves = 0;
  // Stops after three rejected alpha moves; the limit of 300 steps keeps the loop finite, and the
  // count after it fails if too few turned up.
  for (int step = 0; step < 300 && rejectedAlphaMoves < 3; ++step) {
    const double alpha = chain.getCurrentAlpha();
    const double logL = chain.getLogLikelihood();
    const int proposals = chain.getMove("alpha").counters().getTotalProposals();
    const int accepted = chain.getMove("alpha").counters().getTotalAcceptances();
    chain.makeBurnInSteps(1, 1000000);
    // One more alpha proposal without one more acceptance means that this step tried a new alpha
    // and rejected it.
    if (chain.getMove("alpha").counters().getTotalProposals() == proposals + 1 &&
        chain.getMove("alpha").counters().getTotalAcceptances() == accepted) {
      ++rejectedAlphaMoves;
      EXPECT_EQ(chain.getCurrentAlpha(), alpha);
      EXPECT_EQ(chain.getRateDistribution().getAlpha(), alpha);
      EXPECT_EQ(chain.getLogLikelihood(), logL);
    }
  }
  EXPECT_EQ(rejectedAlphaMoves, 3);
}

TEST_F(ChainTest, SameSeedRepeatsFilesAndRatesExactly) {
  const auto run = [&](const std::string& base) {
    zorRandom::r = 2;
    Chain chain(data, &process, parameters, files(scratch.file(base)));
    chain.makeBurnInSteps(150, 50);
    chain.resetCounters();
    chain.makeInferenceSteps(120, true, true);
    chain.finishOutput();
    return chain.getRates();
  };
  const Vdouble first = run("a");
  const Vdouble second = run("b");
  EXPECT_EQ(first, second);
  // Keeps the comparison below from passing on two empty or nearly empty files.
  EXPECT_GT(vantrelTest::readFile(scratch.file("a_res.txt")).size(), 200u);
  for (const char* suffix : {"_res.txt", "_Log.txt"})
    EXPECT_EQ(vantrelTest::readFile(scratch.file(std::string("a") + suffix)),
              vantrelTest::readFile(scratch.file(std::string("b") + suffix)))
        << suffix;
}

TEST_F(ChainTest, VariableColumnsGetHigherRatesThanInvariantOnes) {
  zorRandom::r = 2;
  Chain chain(data, &process, parameters, files(scratch.file("c")));
  chain.makeBurnInSteps(300, 100);
  chain.resetCounters();
  chain.makeInferenceSteps(400, true, true);
  const Vdouble rates = chain.getRates();
  // Start values that any rate replaces: the largest of positions 0 to 8 must stay below the
  // smallest of positions 9 to 17. This relies on the fixture's alignment having its invariant
  // columns first.
  double highestInvariant = 0.0, lowestVariable = 1e300;
  for (int p = 0; p < 9; ++p) highestInvariant = std::max(highestInvariant, rates[p]);
  for (int p = 9; p < 18; ++p) lowestVariable = std::min(lowestVariable, rates[p]);
  EXPECT_LT(highestInvariant, lowestVariable);
  // The rates average 1, so the two groups should fall on either side of it, not merely differ.
  EXPECT_LT(highestInvariant, 0.5);
  EXPECT_GT(lowestVariable, 1.0);
}

// Each case breaks one rule inside a lambda, so that the chain is built under expectStop, and the
// whole message is matched, not a part of it.
TEST_F(ChainTest, InputThatCannotBeSampledIsRefused) {
  const auto duplicateNames = [&] {
    const sequenceContainer1G sc = container({{"A", "ACGT"}, {"B", "ACGA"}, {"A", "ACCA"}}, nucleotides());
    Chain chain(sc, &process, parameters, files("c"));
  };
  vantrelTest::expectStop(
      [&] { duplicateNames(); }, 1,
      StrEq("\nThe alignment holds more than one sequence named \"A\": sequence names must be distinct\n"));

  const auto noPositions = [&] {
    const sequenceContainer1G sc = container({{"A", ""}, {"B", ""}, {"C", ""}}, nucleotides());
    Chain chain(sc, &process, parameters, files("c"));
  };
  vantrelTest::expectStop([&] { noPositions(); }, 1,
                          StrEq("\nThe alignment has no positions: there are no site rates to estimate\n"));

  // S6 is missing from this tree as well, yet the message is about X: unknown leaves are reported
  // ahead of missing sequences.
  const auto unknownLeaf = [&] {
    Chain chain(treeFromText("((S1:0.1,S2:0.2):0.05,(S3:0.3,S4:0.4):0.06,(S5:0.5,X:0.6):0.07);"), data, &process,
                parameters, files("c"));
  };
  vantrelTest::expectStop([&] { unknownLeaf(); }, 1,
                          StrEq("X\nCould not find a sequence that matches the sequence name  \nX\n"
                                "in function sequenceContainer::getSeqPtr \n"
                                " make sure that names in tree file match name in sequence file \n"));

  // S6 is missing here too, but the repeated S5 is what gets reported.
  const auto repeatedLeaf = [&] {
    Chain chain(treeFromText("((S1:0.1,S2:0.2):0.05,(S3:0.3,S4:0.4):0.06,(S5:0.5,S5:0.6):0.07);"), data, &process,
                parameters, files("c"));
  };
  vantrelTest::expectStop([&] { repeatedLeaf(); }, 1,
                          StrEq("\nThe starting tree names the sequence \"S5\" at more than one leaf\n"));

  // Five different, known leaves, so only the check for a sequence without a leaf can stop this
  // one.
  const auto missingLeaf = [&] {
    Chain chain(treeFromText("((S1:0.1,S2:0.2):0.05,(S3:0.3,S4:0.4):0.06,S5:0.5);"), data, &process, parameters,
                files("c"));
  };
  vantrelTest::expectStop([&] { missingLeaf(); }, 1,
                          StrEq("\nThe sequence \"S6\" is not a leaf of the starting tree\n"));

  const auto unwritable = [&] { Chain chain(data, &process, parameters, files("no-such-folder/c")); };
  vantrelTest::expectStop(
      [&] { unwritable(); }, 1,
      StrEq("\nCould not open the file no-such-folder/c_res.txt for writing: No such file or directory\n"));
}

TEST_F(ChainTest, ChainTreeFileHoldsTheTreeBeforeEachStepEvenWithTwoChains) {
  // The file stays open between steps and is overwritten in place; two
  // chains stepping in turn (as several chains of a run do) share it.
  zorRandom::r = 6;
  Chain first(data, &process, parameters, files(scratch.file("a")));
  Chain second(data, &process, parameters, files(scratch.file("b")));
  for (int step = 0; step < 60; ++step) {
    // Steps 0, 3, 6 and so on go to the second chain and the rest to the first, so the file passes
    // from one to the other in both directions, and the first also makes two steps in a row.
    Chain& chain = (step % 3 == 0) ? second : first;
    const std::string before = newick(chain.getTree());
    chain.makeBurnInSteps(1, 1000000);
    // The whole file is compared while both chains are still alive, so the text must already be
    // written out after each step, and a shorter tree must leave no tail of a longer one behind.
    ASSERT_EQ(vantrelTest::readFile("chainTree.txt"), before) << "step " << step;
  }
}
