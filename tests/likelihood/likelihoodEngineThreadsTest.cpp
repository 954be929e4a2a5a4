// The engine with its patterns in blocks on several threads: every value is
// the plain functions' (or the one-thread engine's, where the plain ones
// underflow), bit for bit, whatever the threads and the block size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"
#include "likelihoodFixtures.h"
#include "models/gammaDistribution.h"
#include "randomData.h"
#include "testSupport.h"

using ::testing::StrEq;
using namespace likelihoodFixtures;

namespace {

const std::string aminoLetters = "ARNDCQEGHILKMFPSTWYVARNDCQEGHILKMFPSTWYVBZX?";
const std::string nucleotideLetters = "ACGTACGTNRYKMSWBDHV?";

struct threadCase {
  std::string model;
  bool amino;
  int taxa, length, categories;
  double alpha, maxBranch;
};

struct data {
  dendrix_v1_0_0::tree et;
  sequenceContainer1G sc;
  stochasticProcess sp;
};

data makeData(const threadCase& c, unsigned seed) {
  std::mt19937_64 gen(seed);
  const alphabet* alph = c.amino ? aminoAlphabet() : nucleotideAlphabet();
  const std::string& letters = c.amino ? aminoLetters : nucleotideLetters;
  dendrix_v1_0_0::tree et = treeFromText(randomNewick(c.taxa, c.maxBranch, gen));
  sequenceContainer1G sc = randomAlignment(c.taxa, c.length, letters, alph, gen);
  return {et, sc, makeProcess(c.model, c.alpha, c.categories)};
}

// Every update spread over the threads, however small.
likelihoodEngine::options threaded(int threads, int blockPatterns, bool tipLookup = true) {
  likelihoodEngine::options o;
  o.threads = threads;
  o.blockPatterns = blockPatterns;
  o.threadedWork = 0.0;
  o.tipLookup = tipLookup;
  return o;
}

}  // namespace

TEST(likelihoodEngineThreadsTest, ValuesAreThePlainFunctionsBitsForEveryThreadCountAndBlockSize) {
  // Many patterns in many blocks, the last block partly filled, one to
  // sixteen categories (sixteen tasks of one block each in the second case).
  const std::vector<threadCase> cases = {{"nucJC", false, 9, 400, 4, 0.5, 0.8},
                                         {"wag", true, 14, 100, 16, 1.0, 0.5},
                                         {"jones", true, 5, 37, 3, 2.0, 1.0},
                                         {"aaJC", true, 40, 120, 1, 0.7, 0.3}};
  const Vdouble rates = {0.05, 1.0, 2.9};
  unsigned seed = 3;
  for (const threadCase& c : cases) {
    const data d = makeData(c, seed++);
    Vdouble weights;
    for (int pos = 0; pos < d.sc.seqLen(); ++pos) weights.push_back(0.5 * (pos % 3));
    const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp, nullptr);
    const double weighted = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp, &weights);
    VVdouble plainL(static_cast<std::size_t>(d.sc.seqLen()));
    for (int pos = 0; pos < d.sc.seqLen(); ++pos) {
      for (const double r : rates)
        plainL[static_cast<std::size_t>(pos)].push_back(likelihoodComputation::getLofPos(pos, d.et, d.sc, d.sp, r));
    }
    for (const int threads : {2, 3, 4}) {
      for (const int block : {8, 24}) {
        for (const bool tips : {true, false}) {
          likelihoodEngine engine(d.sc, threaded(threads, block, tips));
          const std::string what = c.model + ", " + std::to_string(threads) + " threads, blocks of " +
                                   std::to_string(block) + (tips ? "" : ", tips as buffers");
          EXPECT_EQ(engine.treeLogLikelihood(d.et, d.sp), plain) << what;
          EXPECT_EQ(engine.treeLogLikelihood(d.et, d.sp, &weights), weighted) << what;
          VVdouble L;
          engine.positionLikelihoods(d.et, d.sp, rates, L);
          EXPECT_EQ(L, plainL) << what;
        }
      }
    }
  }
}

TEST(likelihoodEngineThreadsTest, AChainsWalkGivesThePlainBitsAndReusesTheSameNodes) {
  // Kept states and candidates as a chain makes them: one branch changed,
  // two leaves exchanged, the shape changed, a return to the kept state;
  // keep() after some evaluations. The engines on 1 and 4 threads must
  // give the plain values and recompute the same nodes; in single
  // precision, the same bits as each other, near the plain values.
  for (const bool single : {false, true}) {
    const data d = makeData({"jones", true, 10, 60, 4, 0.7, 0.6}, 29);
    likelihoodEngine::options oneThread;
    oneThread.singlePrecision = single;
    likelihoodEngine::options fourThreads = threaded(4, 8);
    fourThreads.singlePrecision = single;
    likelihoodEngine one(d.sc, oneThread);
    likelihoodEngine four(d.sc, fourThreads);
    std::mt19937_64 gen(43);
    dendrix_v1_0_0::tree et = d.et;
    stochasticProcess sp = d.sp;
    gammaDistribution* gamma = static_cast<gammaDistribution*>(sp.distr());
    dendrix_v1_0_0::tree keptTree = et;
    double keptAlpha = gamma->getAlpha();
    for (int round = 0; round < 24; ++round) {
      std::vector<dendrix_v1_0_0::tree::nodeP> nodes, leaves;
      et.getAllNodes(nodes, et.getRoot());
      et.getAllLeaves(leaves, et.getRoot());
      switch (gen() % 4) {
        case 0: {
          dendrix_v1_0_0::tree::nodeP node = nodes[gen() % nodes.size()];
          if (!node->isRoot()) node->setDisToFather(node->dis2father() * 1.3 + 0.01);
          break;
        }
        case 1: {
          dendrix_v1_0_0::tree::nodeP a = leaves[gen() % leaves.size()], b = leaves[gen() % leaves.size()];
          const std::string name = a->name();
          a->setName(b->name());
          b->setName(name);
          break;
        }
        case 2: gamma->setAlpha(0.2 + static_cast<double>(gen() % 30) / 10.0); break;
        default: et = keptTree; gamma->setAlpha(keptAlpha);
      }
      const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, d.sc, sp);
      const double value = one.treeLogLikelihood(et, sp);
      if (single)
        ASSERT_NEAR(value, plain, 2e-7 * std::fabs(plain)) << "round " << round;
      else
        ASSERT_EQ(value, plain) << "round " << round;
      ASSERT_EQ(four.treeLogLikelihood(et, sp), value) << "round " << round;
      ASSERT_EQ(four.nodesComputed(), one.nodesComputed()) << "round " << round;
      if (gen() % 2 == 0) {
        one.keep();
        four.keep();
        keptTree = et;
        keptAlpha = gamma->getAlpha();
      }
    }
    EXPECT_GT(one.nodesComputed(), 0u);
  }
}

TEST(likelihoodEngineThreadsTest, ScaledValuesAreTheSameBitsOnEveryThreadCount) {
  // 80 amino-acid taxa: partial likelihoods fall below 2^-256 and are
  // scaled, pattern by pattern, in blocks of 8 patterns.
  const data d = makeData({"jones", true, 80, 40, 4, 1.0, 0.3}, 9);
  likelihoodEngine one(d.sc);
  likelihoodEngine::options unscaled;
  unscaled.scaling = false;
  likelihoodEngine plainScale(d.sc, unscaled);
  const Vdouble rates = {0.5, 1.0, 3.0};
  VVdouble expected, unscaledL;
  one.positionLikelihoods(d.et, d.sp, rates, expected);
  plainScale.positionLikelihoods(d.et, d.sp, rates, unscaledL);
  ASSERT_NE(expected, unscaledL);  // some positions were scaled
  const double lnL = one.treeLogLikelihood(d.et, d.sp);
  for (const int threads : {2, 4}) {
    likelihoodEngine engine(d.sc, threaded(threads, 8));
    EXPECT_EQ(engine.treeLogLikelihood(d.et, d.sp), lnL) << threads;
    VVdouble L;
    engine.positionLikelihoods(d.et, d.sp, rates, L);
    EXPECT_EQ(L, expected) << threads;
  }
}

TEST(likelihoodEngineThreadsTest, AnAllZeroNodeInALaterBlockStopsAsThePlainFunctionDoes) {
  // Ten patterns in blocks of eight: only the last, A against C on branches
  // of length 0, has a zero likelihood, in the second block. The message is
  // the plain function's at that position.
  const auto run = [] {
    const dendrix_v1_0_0::tree et = treeFromText("(A:0.0,B:0.0);");
    sequenceContainer1G sc;
    sc.add(sequence("GACTRYNKMA", "A", "", 0, nucleotideAlphabet()));
    sc.add(sequence("GACTRYNKMC", "B", "", 1, nucleotideAlphabet()));
    likelihoodEngine engine(sc, threaded(4, 8));
    VVdouble L;
    engine.positionLikelihoods(et, makeProcess("nucJC", 1.0, 2), {1.0, 0.5}, L);
  };
  std::string expected = " total prob =0";
  const char* sons[] = {"A", "B"};
  const int sonValues[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  for (int z = 0; z < 2; ++z) {
    expected += "son " + std::to_string(z) + " is " + sons[z] + "\n" + "dis2father is 0\n";
    for (int m = 0; m < 4; ++m)
      expected += "let = " + std::to_string(m) +
                  "\nssc.get(mynode->sons[z]->id(),letInSon) = " + std::to_string(sonValues[z][m]) + "\n";
  }
  vantrelTest::expectStop([&] { run(); }, 3, StrEq(expected));
}
