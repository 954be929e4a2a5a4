#include "likelihood/likelihoodEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "likelihood/engineMemory.h"
#include "likelihood/likelihoodComputation.h"
#include "likelihood/partialStore.h"
#include "likelihood/pruningKernel.h"
#include "likelihood/treeMapping.h"
#include "likelihoodFixtures.h"
#include "models/gammaDistribution.h"
#include "models/trivialAccelerator.h"
#include "randomData.h"
#include "testSupport.h"
#include "trees/treeIt.h"
#include "trees/treeUtil.h"

using ::testing::StrEq;
using namespace likelihoodFixtures;

namespace {

struct Case {
  std::string model;
  bool amino;
  int taxa, length, categories;
  double alpha, maxBranch;
};

// Nucleotide and amino-acid data with ambiguity and unknown codes, from one to
// sixteen categories and shapes from 0.2 to 3.
const std::vector<Case> cases = {
    {"nucJC", false, 5, 40, 1, 1.0, 0.5},   {"nucJC", false, 17, 120, 4, 0.2, 1.5},
    {"aaJC", true, 9, 60, 3, 2.0, 0.8},     {"jones", true, 6, 150, 4, 0.7, 0.6},
    {"wag", true, 24, 200, 16, 1.0, 0.4},   {"dayhoff", true, 3, 30, 8, 3.0, 2.5},
    {"mtREV24", true, 12, 80, 4, 0.5, 1.0}, {"cpREV45", true, 30, 90, 6, 1.3, 0.3},
};

const std::string aminoLetters = "ARNDCQEGHILKMFPSTWYVARNDCQEGHILKMFPSTWYVBZX?";
const std::string nucleotideLetters = "ACGTACGTACGTACGTNRYKMSWBDHV?";

struct Data {
  dendrix_v1_0_0::tree et;
  sequenceContainer1G sc;
  stochasticProcess sp;
};

Data makeData(const Case& c, unsigned seed) {
  std::mt19937_64 gen(seed);
  const alphabet* alph = c.amino ? aminoAlphabet() : nucleotideAlphabet();
  const std::string& letters = c.amino ? aminoLetters : nucleotideLetters;
  dendrix_v1_0_0::tree et = treeFromText(randomNewick(c.taxa, c.maxBranch, gen));
  sequenceContainer1G sc = randomAlignment(c.taxa, c.length, letters, alph, gen);
  return {et, sc, makeProcess(c.model, c.alpha, c.categories)};
}

// The inner nodes of the data's tree that keep buffers: those with an inner
// son (a node whose sons are all leaves, a cherry, keeps none).
std::size_t buffered(const Data& d) {
  std::size_t count = 0;
  std::vector<const dendrix_v1_0_0::tree::TreeNode*> nodes;
  d.et.getAllNodes(nodes, d.et.getRoot());
  for (const dendrix_v1_0_0::tree::TreeNode* node : nodes) {
    if (node->isLeaf()) continue;
    bool innerSon = false;
    for (int k = 0; k < node->getNumberOfSons(); ++k) innerSon = innerSon || !node->getSon(k)->isLeaf();
    if (innerSon) ++count;
  }
  return count;
}

std::vector<likelihoodEngine::options> variants() {
  std::vector<likelihoodEngine::options> all;
  for (const bool tips : {true, false}) {
    for (const bool scaling : {true, false}) {
      likelihoodEngine::options o;
      o.tipLookup = tips;
      o.scaling = scaling;
      all.push_back(o);
    }
  }
  return all;
}

}  // namespace

TEST(likelihoodEngineTest, WholeAlignmentLogLikelihoodIsBitIdenticalWithThePlainFunction) {
  unsigned seed = 11;
  for (const Case& c : cases) {
    const Data d = makeData(c, seed++);
    const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp, nullptr);
    Vdouble weights;
    for (int pos = 0; pos < d.sc.seqLen(); ++pos) weights.push_back(0.25 * (pos % 5));
    const double weighted = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp, &weights);
    for (const likelihoodEngine::options& o : variants()) {
      likelihoodEngine engine(d.sc, o);
      EXPECT_EQ(engine.treeLogLikelihood(d.et, d.sp), plain) << c.model << " taxa " << c.taxa << " tips " << o.tipLookup;
      EXPECT_EQ(engine.treeLogLikelihood(d.et, d.sp, &weights), weighted) << c.model;
    }
  }
}

TEST(likelihoodEngineTest, RateFormPositionLikelihoodsAreBitIdenticalWithThePlainFunction) {
  unsigned seed = 101;
  for (const Case& c : cases) {
    const Data d = makeData(c, seed++);
    const Vdouble rates = {1e-6, 0.05, 0.7, 1.0, 2.9};
    for (const likelihoodEngine::options& o : variants()) {
      likelihoodEngine engine(d.sc, o);
      VVdouble L;
      engine.positionLikelihoods(d.et, d.sp, rates, L);
      ASSERT_EQ(L.size(), static_cast<std::size_t>(d.sc.seqLen()));
      for (int pos = 0; pos < d.sc.seqLen(); ++pos) {
        for (std::size_t j = 0; j < rates.size(); ++j)
          ASSERT_EQ(L[static_cast<std::size_t>(pos)][j], likelihoodComputation::getLofPos(pos, d.et, d.sc, d.sp, rates[j]))
              << c.model << " position " << pos << " rate " << rates[j];
      }
    }
  }
}

// The per-category likelihoods of a kept state, read after a rejected
// candidate: the value is treeLogLikelihood's, no inner node is computed
// again, and the posterior of each position's categories is the one of the
// plain per-position function at the categories' rates.
TEST(likelihoodEngineTest, CategoryLikelihoodsOfTheKeptStateAreThoseOfThePlainPositions) {
  unsigned seed = 201;
  for (const Case& c : cases) {
    Data d = makeData(c, seed++);
    const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp, nullptr);
    // posterior[pos][k] of the plain function
    VVdouble posterior(static_cast<std::size_t>(d.sc.seqLen()), Vdouble(static_cast<std::size_t>(c.categories)));
    for (int pos = 0; pos < d.sc.seqLen(); ++pos) {
      Vdouble& row = posterior[static_cast<std::size_t>(pos)];
      double sum = 0.0;
      for (int k = 0; k < c.categories; ++k) {
        row[static_cast<std::size_t>(k)] =
            d.sp.ratesProb(k) * likelihoodComputation::getLofPos(pos, d.et, d.sc, d.sp, d.sp.rates(k));
        sum += row[static_cast<std::size_t>(k)];
      }
      for (double& p : row) p /= sum;
    }
    dendrix_v1_0_0::tree candidate = d.et;
    std::vector<dendrix_v1_0_0::tree::nodeP> nodes;
    candidate.getAllNodes(nodes, candidate.getRoot());
    nodes.back()->setDisToFather(nodes.back()->dis2father() * 1.7);
    for (const likelihoodEngine::options& o : variants()) {
      likelihoodEngine engine(d.sc, o);
      (void)engine.treeLogLikelihood(d.et, d.sp);
      engine.keep();
      (void)engine.treeLogLikelihood(d.et, d.sp);
      engine.keep();
      // A candidate with one longer branch, then rejected.
      EXPECT_NE(engine.treeLogLikelihood(candidate, d.sp), plain);
      const std::uint64_t computed = engine.nodesComputed();
      VVdouble L;
      EXPECT_EQ(engine.categoryLikelihoods(d.et, d.sp, L), plain) << c.model << " taxa " << c.taxa;
      EXPECT_EQ(engine.nodesComputed(), computed) << c.model;
      ASSERT_EQ(L.size(), static_cast<std::size_t>(d.sc.seqLen()));
      for (int pos = 0; pos < d.sc.seqLen(); ++pos) {
        const Vdouble& row = L[static_cast<std::size_t>(pos)];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(c.categories));
        double sum = 0.0;
        for (int k = 0; k < c.categories; ++k) sum += d.sp.ratesProb(k) * row[static_cast<std::size_t>(k)];
        for (int k = 0; k < c.categories; ++k)
          ASSERT_NEAR(d.sp.ratesProb(k) * row[static_cast<std::size_t>(k)] / sum,
                      posterior[static_cast<std::size_t>(pos)][static_cast<std::size_t>(k)], 1e-12)
              << c.model << " position " << pos << " category " << k;
      }
    }
  }
}

TEST(likelihoodEngineTest, AlignmentsOfFewLettersAreBitIdenticalWithThePlainFunction) {
  // Few letters, gaps and unknown codes: below small subtrees most columns
  // agree, many partial likelihoods repeat, and tips use few codes.
  const struct {
    std::string model, letters;
    bool amino;
    int taxa, length, categories;
  } few[] = {{"nucJC", "ACGT", false, 12, 300, 4}, {"nucJC", "AACGN-", false, 7, 90, 1},
             {"jones", "AALV?", true, 16, 250, 4}, {"wag", "SSTTAX", true, 5, 120, 3}};
  unsigned seed = 61;
  for (const auto& c : few) {
    std::mt19937_64 gen(seed++);
    const alphabet* alph = c.amino ? aminoAlphabet() : nucleotideAlphabet();
    const dendrix_v1_0_0::tree et = treeFromText(randomNewick(c.taxa, 0.6, gen));
    sequenceContainer1G sc = randomAlignment(c.taxa, c.length, c.letters, alph, gen);
    sc.changeGapsToMissingData();
    const stochasticProcess sp = makeProcess(c.model, 0.6, c.categories);
    const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp, nullptr);
    const Vdouble rates = {0.02, 1.0, 2.5};
    for (const likelihoodEngine::options& o : variants()) {
      likelihoodEngine engine(sc, o);
      EXPECT_EQ(engine.treeLogLikelihood(et, sp), plain) << c.model << " " << c.letters << " tips " << o.tipLookup;
      VVdouble L;
      engine.positionLikelihoods(et, sp, rates, L);
      for (int pos = 0; pos < sc.seqLen(); ++pos) {
        for (std::size_t j = 0; j < rates.size(); ++j)
          ASSERT_EQ(L[static_cast<std::size_t>(pos)][j], likelihoodComputation::getLofPos(pos, et, sc, sp, rates[j]))
              << c.letters << " position " << pos;
      }
    }
  }
}

TEST(likelihoodEngineTest, ReusedEngineFollowsChangesOfTreeAndShape) {
  // One engine over a sequence of trees and shapes, as a chain uses it.
  const Data d = makeData(cases[3], 7);
  likelihoodEngine engine(d.sc);
  stochasticProcess sp = d.sp;
  dendrix_v1_0_0::tree et = d.et;
  for (const double alpha : {0.3, 1.7, 0.9}) {
    static_cast<gammaDistribution*>(sp.distr())->setAlpha(alpha);
    et.multipleAllBranchesByFactor(1.3);
    EXPECT_EQ(engine.treeLogLikelihood(et, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, d.sc, sp));
  }
}

TEST(likelihoodEngineTest, MatrixMemoFollowsTopologyAndModelChanges) {
  // Trees of one set of branch lengths in different topologies (as an
  // interchange makes them) take their matrices from the memo; a process of
  // another model with the same lengths must not.
  sequenceContainer1G sc;
  const char* rows[] = {"MKVLAAGIVGAWRNDC", "MKVLSAGIVGSWRNEC", "MRVLAAGLVG-WKNDC", "MKILTAGIIGAYRQDC",
                        "MKVLAPGIVNAFRNDH"};
  const char* names[] = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) sc.add(sequence(rows[i], names[i], "", i, aminoAlphabet()));
  sc.changeGapsToMissingData();
  const stochasticProcess jones = makeProcess("jones", 0.7, 4);
  likelihoodEngine engine(sc);
  for (const char* text : {"((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6,E:0.7);", "((A:0.1,C:0.4):0.3,(B:0.2,D:0.5):0.6,E:0.7);",
                           "((E:0.7,C:0.4):0.3,(B:0.2,D:0.5):0.6,A:0.1);", "((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6,E:0.7);"}) {
    const dendrix_v1_0_0::tree et = treeFromText(text);
    EXPECT_EQ(engine.treeLogLikelihood(et, jones), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, jones))
        << text;
  }
  const dendrix_v1_0_0::tree et = treeFromText("((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6,E:0.7);");
  for (const char* model : {"wag", "jones", "dayhoff", "aaJC"}) {
    const stochasticProcess other = makeProcess(model, 0.7, 4);
    EXPECT_EQ(engine.treeLogLikelihood(et, other), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, other))
        << model;
  }
}

namespace {

// A chain-like walk: one branch changed, all branches scaled, two leaves
// exchanged (a change of topology for the likelihood), the shape changed,
// the root moved, and returns to the kept state; keep() after some of the
// evaluations as after accepted moves. Every value must be the plain one.
void walkLikeAChain(const Case& c, const likelihoodEngine::options& o, int rounds) {
  Data d = makeData(c, 23);
  std::mt19937_64 gen(41);
  likelihoodEngine engine(d.sc, o);
  dendrix_v1_0_0::tree et = d.et;
  stochasticProcess sp = d.sp;
  gammaDistribution* gamma = static_cast<gammaDistribution*>(sp.distr());
  dendrix_v1_0_0::tree keptTree = et;
  double keptAlpha = gamma->getAlpha();
  for (int round = 0; round < rounds; ++round) {
    std::vector<dendrix_v1_0_0::tree::nodeP> nodes, leaves;
    et.getAllNodes(nodes, et.getRoot());
    et.getAllLeaves(leaves, et.getRoot());
    std::uniform_int_distribution<std::size_t> anyNode(0, nodes.size() - 1), anyLeaf(0, leaves.size() - 1);
    switch (gen() % 6) {
      case 0: {
        dendrix_v1_0_0::tree::nodeP node = nodes[anyNode(gen)];
        if (!node->isRoot()) node->setDisToFather(node->dis2father() * 1.7 + 0.01);
        break;
      }
      case 1: et.multipleAllBranchesByFactor(0.9); break;
      case 2: {
        dendrix_v1_0_0::tree::nodeP a = leaves[anyLeaf(gen)], b = leaves[anyLeaf(gen)];
        const std::string name = a->name();
        a->setName(b->name());
        b->setName(name);
        break;
      }
      case 3: gamma->setAlpha(0.2 + static_cast<double>(gen() % 30) / 10.0); break;
      case 4: {
        dendrix_v1_0_0::tree::nodeP node = nodes[anyNode(gen)];
        if (node->isInternal()) et.rootAt(node);
        break;
      }
      default:
        et = keptTree;
        gamma->setAlpha(keptAlpha);
    }
    ASSERT_EQ(engine.treeLogLikelihood(et, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, d.sc, sp))
        << c.model << " round " << round << " tips " << o.tipLookup << " candidates " << o.candidateBuffers;
    ASSERT_LE(engine.partialBuffersHeld(), engine.partialBufferLimit()) << round;
    if (gen() % 2 == 0) {
      engine.keep();
      keptTree = et;
      keptAlpha = gamma->getAlpha();
    }
  }
}

}  // namespace

TEST(likelihoodEngineTest, ReusedSubtreesGiveTheSameBitsAsAFreshComputation) {
  for (const Case& c : {cases[1], cases[3], cases[6]}) {
    for (const likelihoodEngine::options& o : variants()) walkLikeAChain(c, o, 24);
  }
}

TEST(likelihoodEngineTest, CandidatePoolsSmallerThanAMoveGiveTheSameBitsWithinTheirLimit) {
  // Pools of no, one and three candidate buffers on 17 and 6 taxa: moves
  // that change more nodes than the pool holds write over kept states, which
  // later evaluations must compute again rather than read stale.
  for (const Case& c : {cases[1], cases[3]}) {
    for (const int candidates : {0, 1, 3}) {
      likelihoodEngine::options o;
      o.candidateBuffers = candidates;
      walkLikeAChain(c, o, 32);
    }
  }
  // The automatic pool: buffers this small fit the byte budget, so every
  // inner node with a buffer (not a cherry) may hold a candidate beside its
  // kept state.
  const Data d = makeData(cases[7], 3);
  likelihoodEngine engine(d.sc);
  engine.keep();
  (void)engine.treeLogLikelihood(d.et, d.sp);
  EXPECT_EQ(engine.partialBufferLimit(), 2 * buffered(d));
}

TEST(likelihoodEngineTest, TheMemorySavingModeGivesTheSameBitsWithFewerBuffers) {
  // Chains of up to 1, 2 and 3 inner nodes without buffers, with the
  // automatic pool and with none, on 17 taxa: every value the plain one.
  for (const Case& c : {cases[1]}) {
    for (const int levels : {1, 2, 3}) {
      for (const int candidates : {-1, 0}) {
        if (candidates == 0 && levels != 2) continue;
        likelihoodEngine::options o;
        o.savingLevels = levels;
        o.candidateBuffers = candidates;
        walkLikeAChain(c, o, 24);
      }
    }
  }
  // Fewer buffers as the levels grow: on 30 taxa the kept state's buffers
  // (no candidates) shrink from the inner nodes but the cherries.
  const Data d = makeData(cases[7], 3);
  std::size_t last = buffered(d);
  for (const int levels : {1, 2, 3}) {
    likelihoodEngine::options o;
    o.savingLevels = levels;
    o.candidateBuffers = 0;
    likelihoodEngine engine(d.sc, o);
    engine.keep();
    EXPECT_EQ(engine.treeLogLikelihood(d.et, d.sp),
              likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp));
    EXPECT_LT(engine.partialBufferLimit(), last) << levels << " levels";
    EXPECT_EQ(engine.partialBuffersHeld(), engine.partialBufferLimit());
    last = engine.partialBufferLimit();
  }
}

// The memory estimate's partial likelihoods against the buffers an engine
// may hold on random trees of 40 and 120 taxa (random joins, so neither
// balanced nor caterpillars): within a factor 0.75 to 1.3 of them, with and
// without the memory-saving mode.
TEST(engineMemoryTest, ThePartialsEstimateIsNearTheBuffersAnEngineMayHold) {
  for (const int taxa : {40, 120}) {
    const Data d = makeData({"nucJC", false, taxa, 20, 4, 1.0, 0.5}, 5);
    for (const int levels : {0, 1, 2, 3}) {
      likelihoodEngine::options o;
      o.savingLevels = levels;
      likelihoodEngine engine(d.sc, o);
      engine.keep();
      (void)engine.treeLogLikelihood(d.et, d.sp);
      const double held = static_cast<double>(engine.partialBufferLimit()) *
                          static_cast<double>(engineMemory::bufferBytes(engine.patterns().patternCount(), 4, 4));
      const engineMemory estimate = engineMemory::estimate(taxa, engine.patterns().patternCount(), 4, 4, 16, 1,
                                                           engineMemory::storedShare(levels));
      const double ratio = static_cast<double>(estimate.partials) / held;
      EXPECT_GE(ratio, 0.75) << taxa << " taxa, " << levels << " levels";
      EXPECT_LE(ratio, 1.3) << taxa << " taxa, " << levels << " levels";
    }
  }
}

TEST(partialStoreTest, LargeBuffersLimitTheCandidatesToASixthOfTheInnerNodes) {
  // 28 inner nodes, 9 of them cherries (no buffer). Sizing alone allocates
  // no node buffer, so buffers of any size can be asked for: the limit
  // follows the byte budget down to a sixth of the 19 others (rounded up),
  // and a fixed number stays fixed.
  const Data d = makeData(cases[7], 3);
  treeMapping map(d.sc);
  map.map(d.et);
  ASSERT_EQ(d.et.getNodesNum() - cases[7].taxa, 28);
  const std::size_t inner = buffered(d);
  ASSERT_EQ(inner, 19u);
  // 4 categories x 10000 patterns x (20 states x 8 + 4) bytes: 6.56 MB.
  const std::size_t perBuffer =
      4 * (pruningKernel::bufferSize(10000, 20) * 8 + pruningKernel::paddedPatterns(10000) * 4);
  ASSERT_EQ(partialStore::candidateBytes / perBuffer, 10u);
  for (const auto& [patterns, candidates] :
       std::vector<std::pair<int, std::size_t>>{{100, 19}, {10000, 10}, {40000, 4}, {1000000, 4}}) {
    partialStore store;
    store.beginEvaluation(partialStore::policy::keptStates, map, patterns, 20, 4);
    EXPECT_EQ(store.candidateLimit(), candidates) << patterns;
    EXPECT_EQ(store.bufferLimit(), inner + candidates) << patterns;
  }
  partialStore fixed(2);
  fixed.beginEvaluation(partialStore::policy::keptStates, map, 100, 20, 4);
  EXPECT_EQ(fixed.bufferLimit(), inner + 2);
}

TEST(likelihoodEngineTest, OneChangedBranchRecomputesOnlyThePathToTheRoot) {
  const dendrix_v1_0_0::tree base = treeFromText("(((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6):0.1,E:0.7,F:0.2);");
  sequenceContainer1G sc;
  const char* rows[] = {"MKVLAAGIVG", "MKVLSAGIVG", "MRVLAAGLVG", "MKILTAGIIG", "MKVLAPGIVN", "MKVLAPGIVA"};
  const char* names[] = {"A", "B", "C", "D", "E", "F"};
  for (int i = 0; i < 6; ++i) sc.add(sequence(rows[i], names[i], "", i, aminoAlphabet()));
  const stochasticProcess sp = makeProcess("jones", 0.7, 4);
  likelihoodEngine engine(sc);
  // Until a state is kept, evaluations keep nothing.
  (void)engine.treeLogLikelihood(base, sp);
  EXPECT_EQ(engine.nodesComputed(), 0u);
  engine.keep();
  EXPECT_EQ(engine.treeLogLikelihood(base, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(base, sc, sp));
  engine.keep();
  // Every inner node once, but the cherries (A,B) and (C,D) keep no buffer.
  EXPECT_EQ(engine.nodesComputed(), 2u);
  // C's branch: its cherry (computed, not kept), the cherry's father and the
  // root.
  dendrix_v1_0_0::tree changed = base;
  dendrix_v1_0_0::findNodeByName(changed, "C")->setDisToFather(0.45);
  EXPECT_EQ(engine.treeLogLikelihood(changed, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(changed, sc, sp));
  EXPECT_EQ(engine.nodesComputed(), 4u);
  // Rejected: the kept state is found again whole.
  EXPECT_EQ(engine.treeLogLikelihood(base, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(base, sc, sp));
  EXPECT_EQ(engine.nodesComputed(), 4u);
  // E's branch, at the root: the root alone.
  dendrix_v1_0_0::findNodeByName(changed, "C")->setDisToFather(0.4);
  dendrix_v1_0_0::findNodeByName(changed, "E")->setDisToFather(0.75);
  EXPECT_EQ(engine.treeLogLikelihood(changed, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(changed, sc, sp));
  EXPECT_EQ(engine.nodesComputed(), 5u);
}

namespace {

// The F81 model on four states with a settable rate r and frequencies pi,
// changed in place between evaluations: with b = r / (1 - sum pi_k^2) and
// e = exp(-b t), P_ij(t) = pi_j + (delta_ij - pi_j) e.
class settableF81 : public replacementModel {
public:
  double Pij_t(int i, int j, double t) const override {
    const double e = std::exp(-beta() * t);
    return pi[static_cast<std::size_t>(j)] + ((i == j ? 1.0 : 0.0) - pi[static_cast<std::size_t>(j)]) * e;
  }
  double freq(int i) const override { return pi[static_cast<std::size_t>(i)]; }
  double dPij_dt(int i, int j, double t) const override {
    return -beta() * ((i == j ? 1.0 : 0.0) - pi[static_cast<std::size_t>(j)]) * std::exp(-beta() * t);
  }
  double d2Pij_dt2(int i, int j, double t) const override {
    return beta() * beta() * ((i == j ? 1.0 : 0.0) - pi[static_cast<std::size_t>(j)]) * std::exp(-beta() * t);
  }
  settableF81* clone() const override { return new settableF81(*this); }
  int alphabetSize() const override { return 4; }
  std::uint64_t identity() const override {
    std::uint64_t hash = parameterHash::combine(parameterHash::start("settableF81"), rate);
    for (const double p : pi) hash = parameterHash::combine(hash, p);
    return parameterHash::finish(hash);
  }

  double rate = 1.0;
  std::vector<double> pi = {0.1, 0.2, 0.3, 0.4};

private:
  double beta() const {
    double sum = 0.0;
    for (const double p : pi) sum += p * p;
    return rate / (1.0 - sum);
  }
};

// The same model without an identity: nothing made from it may be kept.
class anonymousF81 : public settableF81 {
public:
  anonymousF81* clone() const override { return new anonymousF81(*this); }
  std::uint64_t identity() const override { return parameterHash::unknown; }
};

}  // namespace

TEST(likelihoodEngineTest, AModelWithoutIdentityGivesThePlainValuesInEveryCategory) {
  // Without an identity every matrix and tip table is made anew for each
  // evaluation; all categories of an evaluation are made before any is
  // read, so each category's tables must stay apart from the others'.
  std::mt19937_64 gen(7);
  const dendrix_v1_0_0::tree et = treeFromText(randomNewick(9, 0.6, gen));
  const sequenceContainer1G sc = randomAlignment(9, 80, nucleotideLetters, nucleotideAlphabet(), gen);
  const anonymousF81 model;
  const gammaDistribution gamma(0.6, 4);
  const stochasticProcess sp(&gamma, std::make_unique<trivialAccelerator>(&model).get());
  const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp);
  for (const likelihoodEngine::options& o : variants()) {
    likelihoodEngine engine(sc, o);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(engine.treeLogLikelihood(et, sp), plain) << "round " << round << " tips " << o.tipLookup;
      engine.keep();
    }
  }
}

TEST(likelihoodEngineTest, AModelChangedInPlaceIsNeverAnsweredWithStaleValues) {
  // One engine follows a model whose numbers change in place between
  // evaluations, with and without a kept state: every value equals a fresh
  // engine's and the plain function's. Swapping pi_1 and pi_2 leaves
  // P_03(t) and the sum of squares as they were, so only the frequencies
  // themselves tell the two models apart.
  std::mt19937_64 gen(5);
  const dendrix_v1_0_0::tree et = treeFromText(randomNewick(9, 0.6, gen));
  const sequenceContainer1G sc = randomAlignment(9, 80, nucleotideLetters, nucleotideAlphabet(), gen);
  const settableF81 model;
  const gammaDistribution gamma(0.6, 4);
  stochasticProcess sp(&gamma, std::make_unique<trivialAccelerator>(&model).get());
  settableF81& owned =
      *static_cast<settableF81*>(static_cast<trivialAccelerator*>(sp.getPijAccelerator())->getReplacementModel());
  const std::vector<std::function<void()>> changes = {
      [&] { owned.rate = 1.6; },
      [&] { std::swap(owned.pi[1], owned.pi[2]); },
      [&] { owned.pi = {0.25, 0.25, 0.25, 0.25}; },
      [&] { owned.rate = 1.0; },
      [&] { owned.pi = {0.1, 0.2, 0.3, 0.4}; },
  };
  for (const bool keeping : {false, true}) {
    owned.rate = 1.0;
    owned.pi = {0.1, 0.2, 0.3, 0.4};
    likelihoodEngine engine(sc);
    double last = engine.treeLogLikelihood(et, sp);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t c = 0; c < changes.size(); ++c) {
        if (keeping) engine.keep();
        changes[c]();
        const double value = engine.treeLogLikelihood(et, sp);
        EXPECT_NE(value, last) << c;
        likelihoodEngine fresh(sc);
        EXPECT_EQ(value, fresh.treeLogLikelihood(et, sp)) << keeping << " change " << c;
        EXPECT_EQ(value, likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp))
            << keeping << " change " << c;
        VVdouble L, freshL;
        engine.positionLikelihoods(et, sp, {0.5, 1.0, 2.0}, L);
        fresh.positionLikelihoods(et, sp, {0.5, 1.0, 2.0}, freshL);
        EXPECT_EQ(L, freshL) << keeping << " change " << c;
        EXPECT_EQ(L[7][1], likelihoodComputation::getLofPos(7, et, sc, sp, 1.0));
        last = value;
      }
    }
    EXPECT_EQ(engine.nodesComputed() > 0, keeping);
  }
}

TEST(likelihoodEngineTest, ThePathIsChosenAtConstruction) {
  const Data d = makeData(cases[0], 3);
  likelihoodEngine::options reference;
  reference.reference = true;
  likelihoodEngine plain(d.sc, reference);
  likelihoodEngine fast(d.sc);
  EXPECT_TRUE(plain.usesReferencePath());
  EXPECT_EQ(fast.usesReferencePath(), likelihoodEngine::referenceRequested());
  EXPECT_EQ(plain.treeLogLikelihood(d.et, d.sp),
            likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp));
  VVdouble L;
  plain.positionLikelihoods(d.et, d.sp, {0.5, 2.0}, L);
  ASSERT_EQ(L.size(), 40u);
  EXPECT_EQ(L[3][1], likelihoodComputation::getLofPos(3, d.et, d.sc, d.sp, 2.0));
  // A moved engine keeps its path and its state.
  likelihoodEngine moved(std::move(fast));
  EXPECT_EQ(moved.treeLogLikelihood(d.et, d.sp),
            likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp));
  EXPECT_EQ(moved.patterns().positionCount(), 40);
}

TEST(likelihoodEngineTest, LeafRootAndTwoLeafTrees) {
  sequenceContainer1G sc;
  sc.add(sequence("ACGTNA", "A", "", 0, nucleotideAlphabet()));
  sc.add(sequence("ACGARA", "B", "", 1, nucleotideAlphabet()));
  sc.add(sequence("TCGAYA", "C", "", 2, nucleotideAlphabet()));
  const stochasticProcess sp = makeProcess("nucJC", 0.8, 4);
  for (const char* text : {"(A:0.1,B:0.2);", "(A:0.1,(B:0.3,C:0.2):0.05);", "((A:0.1,B:0.2):0.3,C:0.4);"}) {
    const dendrix_v1_0_0::tree et = treeFromText(text);
    likelihoodEngine engine(sc);
    EXPECT_EQ(engine.treeLogLikelihood(et, sp), likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp))
        << text;
  }
}

TEST(likelihoodEngineTest, EmptyAlignmentGivesZero) {
  const dendrix_v1_0_0::tree et = treeFromText("(A:0.1,B:0.2,C:0.3);");
  const sequenceContainer1G sc;
  likelihoodEngine engine(sc);
  EXPECT_EQ(engine.treeLogLikelihood(et, makeProcess("jones", 1.0, 4)), 0.0);
}

namespace {

// The log-likelihood in long double, whose exponent range holds the column
// probabilities of a few hundred taxa without scaling: the independent
// check of the scaled engine.
long double longDoubleLogLikelihood(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc,
                                    const stochasticProcess& sp) {
  const int n = sp.alphabetSize();
  const alphabet* alph = sc.getAlphabet();
  long double total = 0.0L;
  for (int pos = 0; pos < sc.seqLen(); ++pos) {
    long double site = 0.0L;
    for (int k = 0; k < sp.categories(); ++k) {
      std::vector<std::vector<long double>> partial(static_cast<std::size_t>(et.getNodesNum()));
      dendrix_v1_0_0::treeIterDownTopConst it(et);
      for (const auto* node = it.first(); node != nullptr; node = it.next()) {
        std::vector<long double>& v = partial[static_cast<std::size_t>(node->id())];
        v.assign(static_cast<std::size_t>(n), 1.0L);
        if (node->isLeaf()) {
          const int code = sc[sc.getId(node->name(), true)][pos];
          for (int c = 0; c < n; ++c) v[static_cast<std::size_t>(c)] = alph->relations(code, c);
          continue;
        }
        for (int s = 0; s < node->getNumberOfSons(); ++s) {
          const auto* son = node->getSon(s);
          const double t = son->dis2father() * sp.rates(k);
          for (int c = 0; c < n; ++c) {
            long double sum = 0.0L;
            for (int j = 0; j < n; ++j)
              sum += static_cast<long double>(sp.Pij_t(c, j, t)) * partial[static_cast<std::size_t>(son->id())][static_cast<std::size_t>(j)];
            v[static_cast<std::size_t>(c)] *= sum;
          }
        }
      }
      long double root = 0.0L;
      for (int c = 0; c < n; ++c) root += sp.freq(c) * partial[static_cast<std::size_t>(et.getRoot()->id())][static_cast<std::size_t>(c)];
      site += sp.ratesProb(k) * root;
    }
    total += std::log(site);
  }
  return total;
}

}  // namespace

TEST(likelihoodEngineTest, FiveHundredTaxaStayFiniteAndMatchALongDoubleComputation) {
  const Case c{"aaJC", true, 500, 12, 4, 0.6, 0.3};
  const Data d = makeData(c, 5);
  const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp, nullptr);
  EXPECT_TRUE(std::isinf(plain));  // the plain recursion underflows
  likelihoodEngine engine(d.sc);
  const double lnL = engine.treeLogLikelihood(d.et, d.sp);
  ASSERT_TRUE(std::isfinite(lnL));
  const long double exact = longDoubleLogLikelihood(d.et, d.sc, d.sp);
  EXPECT_NEAR(lnL, static_cast<double>(exact), 1e-10 * std::fabs(lnL));
}

TEST(likelihoodEngineTest, ACategoryOfProbabilityZeroLeavesTheScaledOnesAlone) {
  // Shape 0.01: the slowest of 16 categories have rates so small that their
  // Jukes-Cantor transition probabilities round to the identity, and every
  // variable column has probability exactly 0 there (no scaling either). On
  // 1000 taxa the others fall far below the smallest double; the zero category
  // must not set the common scale of a column, or the others vanish with it.
  const Case c{"nucJC", false, 1000, 6, 16, 0.01, 1.5};
  const Data d = makeData(c, 21);
  likelihoodEngine engine(d.sc);
  const double lnL = engine.treeLogLikelihood(d.et, d.sp);
  ASSERT_TRUE(std::isfinite(lnL));
  const long double exact = longDoubleLogLikelihood(d.et, d.sc, d.sp);
  EXPECT_NEAR(lnL, static_cast<double>(exact), 1e-10 * std::fabs(lnL));
}

TEST(likelihoodEngineTest, ScaledAndUnscaledAgreeWhileTheUnscaledStayInRange) {
  // 80 amino-acid taxa: partial likelihoods fall below 2^-256, so scaling
  // acts, but stay far above the smallest double.
  const Case c{"jones", true, 80, 40, 4, 1.0, 0.3};
  const Data d = makeData(c, 9);
  likelihoodEngine::options off;
  off.scaling = false;
  likelihoodEngine unscaled(d.sc, off);
  likelihoodEngine scaled(d.sc);
  const double a = unscaled.treeLogLikelihood(d.et, d.sp);
  const double b = scaled.treeLogLikelihood(d.et, d.sp);
  ASSERT_TRUE(std::isfinite(a));
  EXPECT_EQ(a, likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(d.et, d.sc, d.sp));
  EXPECT_NEAR(a, b, 1e-13 * std::fabs(a));
  // Posteriors over rates are ratios within a position: exact under scaling.
  const Vdouble rates = {0.5, 1.0, 3.0};
  VVdouble La, Lb;
  unscaled.positionLikelihoods(d.et, d.sp, rates, La);
  scaled.positionLikelihoods(d.et, d.sp, rates, Lb);
  EXPECT_NE(La, Lb);  // some positions were scaled
  for (std::size_t pos = 0; pos < La.size(); ++pos) {
    const double sa = La[pos][0] + La[pos][1] + La[pos][2];
    const double sb = Lb[pos][0] + Lb[pos][1] + Lb[pos][2];
    ASSERT_GT(sa, 0.0);
    for (std::size_t j = 0; j < rates.size(); ++j) EXPECT_EQ(La[pos][j] / sa, Lb[pos][j] / sb) << pos;
  }
}

TEST(likelihoodEngineTest, BothPathsScaleAndZeroRatesAlike) {
  // A rate of 1e-90 makes every Jukes-Cantor transition probability round to
  // the identity: the variable columns have probability exactly 0 there (and
  // posterior weight 0), the constant ones do not. 80 amino-acid taxa take the
  // partial likelihoods below 2^-256, where both paths scale.
  sequenceContainer1G nuc;
  nuc.add(sequence("ACGTA", "A", "", 0, nucleotideAlphabet()));
  nuc.add(sequence("ACGTC", "B", "", 1, nucleotideAlphabet()));
  nuc.add(sequence("ACGAN", "C", "", 2, nucleotideAlphabet()));
  nuc.add(sequence("AGGAC", "D", "", 3, nucleotideAlphabet()));
  const dendrix_v1_0_0::tree quartet = treeFromText("((A:0.1,B:0.2):0.3,C:0.4,D:0.05);");
  const Data wide = makeData(Case{"jones", true, 80, 40, 4, 1.0, 0.3}, 9);
  const struct {
    std::string name;
    const dendrix_v1_0_0::tree& et;
    const sequenceContainer1G& sc;
    stochasticProcess sp;
    Vdouble rates;
    std::vector<bool> zeroAtFirstRate;  // per position; empty: none is
    bool scaled;                        // some values scaled by the engine
  } table[] = {
      {"nucleotide quartet", quartet, nuc, makeProcess("nucJC", 1.0, 1), {1e-90, 0.3, 2.0},
       {false, true, false, true, true}, false},
      {"80 amino-acid taxa", wide.et, wide.sc, wide.sp, {0.5, 1.0, 3.0}, {}, true},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    likelihoodEngine::options referenceOption;
    referenceOption.reference = true;
    likelihoodEngine reference(c.sc, referenceOption);
    likelihoodEngine fast(c.sc);
    VVdouble plain, quick;
    reference.positionLikelihoods(c.et, c.sp, c.rates, plain);
    fast.positionLikelihoods(c.et, c.sp, c.rates, quick);
    EXPECT_EQ(plain, quick);
    int scaledValues = 0;
    for (std::size_t pos = 0; pos < plain.size(); ++pos) {
      const bool zero = !c.zeroAtFirstRate.empty() && c.zeroAtFirstRate[pos];
      EXPECT_EQ(plain[pos][0] == 0.0, zero) << pos;
      for (std::size_t j = zero ? 1 : 0; j < c.rates.size(); ++j) {
        EXPECT_TRUE(std::isfinite(plain[pos][j]) && plain[pos][j] > 0.0) << pos << " " << j;
        // Where nothing was scaled, the values of the plain function.
        const double unscaled = likelihoodComputation::getLofPos(static_cast<int>(pos), c.et, c.sc, c.sp, c.rates[j]);
        if (!c.scaled) {
          EXPECT_EQ(plain[pos][j], unscaled) << pos << " " << j;
        }
        if (plain[pos][j] != unscaled) ++scaledValues;
      }
    }
    EXPECT_EQ(scaledValues > 0, c.scaled);
  }
}

TEST(likelihoodEngineTest, AllZeroPartialLikelihoodsStopAsThePlainFunctionDoes) {
  const auto run = [] {
    const dendrix_v1_0_0::tree et = treeFromText("(A:0.0,B:0.0);");
    sequenceContainer1G sc;
    sc.add(sequence("GA", "A", "", 0, nucleotideAlphabet()));
    sc.add(sequence("GC", "B", "", 1, nucleotideAlphabet()));
    likelihoodEngine engine(sc);
    VVdouble L;
    engine.positionLikelihoods(et, makeProcess("nucJC", 1.0, 1), {1.0}, L);
  };
  std::string expected = " total prob =0";
  const char* sons[] = {"A", "B"};
  const int sonValues[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  for (int z = 0; z < 2; ++z) {
    expected += "son " + std::to_string(z) + " is " + sons[z] + "\n" + "dis2father is 0\n";
    for (int m = 0; m < 4; ++m)
      expected += "let = " + std::to_string(m) + "\nssc.get(mynode->sons[z]->id(),letInSon) = " +
                  std::to_string(sonValues[z][m]) + "\n";
  }
  vantrelTest::expectStop([&] { run(); }, 3, StrEq(expected));
}

TEST(likelihoodEngineTest, ALeafThatNamesNoSequenceStopsAsTheContainerLookupDoes) {
  // The container's lookup of the id -1: the message and status of the plain
  // functions, from every entry point and before any computation.
  sequenceContainer1G sc;
  sc.add(sequence("GA", "A", "", 0, nucleotideAlphabet()));
  sc.add(sequence("GC", "B", "", 1, nucleotideAlphabet()));
  const dendrix_v1_0_0::tree et = treeFromText("(A:0.1,B:0.2,Z:0.3);");
  const stochasticProcess sp = makeProcess("nucJC", 1.0, 2);
  const std::string expected = "\nsequenceContainer: there is no sequence with the id -1\n";
  const std::vector<std::function<void()>> calls = {
      [&] { (void)likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp); },
      [&] {
        likelihoodEngine engine(sc);
        (void)engine.treeLogLikelihood(et, sp);
      },
      [&] {
        likelihoodEngine engine(sc);
        (void)engine.treeLogLikelihood(treeFromText("(A:0.1,B:0.2);"), sp);
        engine.keep();
        engine.keep();
        (void)engine.treeLogLikelihood(et, sp);
      },
      [&] {
        likelihoodEngine engine(sc);
        VVdouble L;
        engine.positionLikelihoods(et, sp, {1.0}, L);
      },
  };
  for (const std::function<void()>& call : calls) vantrelTest::expectStop([&] { call(); }, 1, StrEq(expected));
}

TEST(sitePatternsTest, DistinctColumnsInOrderOfFirstAppearance) {
  sequenceContainer1G sc;
  sc.add(sequence("AACAG", "x", "", 0, nucleotideAlphabet()));
  sc.add(sequence("CCCCG", "y", "", 1, nucleotideAlphabet()));
  const sitePatterns patterns(sc);
  EXPECT_EQ(patterns.patternCount(), 3);
  const std::vector<int> expected = {0, 0, 1, 0, 2};
  for (int pos = 0; pos < 5; ++pos) EXPECT_EQ(patterns.patternOfPosition(pos), expected[static_cast<std::size_t>(pos)]);
  EXPECT_EQ(patterns.firstPosition(2), 4);
  EXPECT_EQ(patterns.codesOfSequence(1), (std::vector<int>{1, 1, 2}));
}

namespace {

// A walk like walkLikeAChain's in single precision: every value is that of
// a fresh single-precision engine that keeps nothing (so it does not depend
// on which buffers are stored or reused), and within `tolerance` of the
// plain double value.
void walkInSinglePrecision(const Case& c, likelihoodEngine::options o, int rounds, double tolerance) {
  Data d = makeData(c, 29);
  std::mt19937_64 gen(43);
  o.singlePrecision = true;
  likelihoodEngine engine(d.sc, o);
  dendrix_v1_0_0::tree et = d.et;
  stochasticProcess sp = d.sp;
  gammaDistribution* gamma = static_cast<gammaDistribution*>(sp.distr());
  const dendrix_v1_0_0::tree first = et;
  for (int round = 0; round < rounds; ++round) {
    std::vector<dendrix_v1_0_0::tree::nodeP> nodes;
    et.getAllNodes(nodes, et.getRoot());
    std::uniform_int_distribution<std::size_t> anyNode(0, nodes.size() - 1);
    switch (gen() % 4) {
      case 0: {
        dendrix_v1_0_0::tree::nodeP node = nodes[anyNode(gen)];
        if (!node->isRoot()) node->setDisToFather(node->dis2father() * 1.7 + 0.01);
        break;
      }
      case 1: gamma->setAlpha(0.2 + static_cast<double>(gen() % 30) / 10.0); break;
      case 2: {
        dendrix_v1_0_0::tree::nodeP node = nodes[anyNode(gen)];
        if (node->isInternal()) et.rootAt(node);
        break;
      }
      default: et = first;
    }
    const double value = engine.treeLogLikelihood(et, sp);
    likelihoodEngine fresh(d.sc, o);
    ASSERT_EQ(value, fresh.treeLogLikelihood(et, sp)) << c.model << " round " << round;
    const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, d.sc, sp);
    ASSERT_NEAR(value, plain, tolerance * std::fabs(plain)) << c.model << " round " << round;
    if (gen() % 2 == 0) engine.keep();
  }
}

}  // namespace

// Single-precision storage: the values of a walk are those of a fresh
// engine whatever was stored, with the memory-saving mode and a small
// candidate pool too, and their relative difference from double stays
// within a few float roundings per node (2^-24 is 6e-8).
TEST(likelihoodEngineTest, SinglePrecisionValuesDependOnTheStateOnlyAndStayNearDouble) {
  for (const Case& c : {cases[1], cases[3], cases[7]}) {
    walkInSinglePrecision(c, {}, 16, 2e-7);
    likelihoodEngine::options saving;
    saving.savingLevels = 2;
    saving.candidateBuffers = 1;
    walkInSinglePrecision(c, saving, 16, 2e-7);
  }
  // Category likelihoods of the kept state: read back from the stored
  // floats, the same bits as computed.
  const Data d = makeData(cases[4], 3);
  likelihoodEngine::options o;
  o.singlePrecision = true;
  likelihoodEngine engine(d.sc, o);
  engine.keep();
  const double lnL = engine.treeLogLikelihood(d.et, d.sp);
  engine.keep();
  VVdouble kept, computed;
  EXPECT_EQ(engine.categoryLikelihoods(d.et, d.sp, kept), lnL);
  likelihoodEngine fresh(d.sc, o);
  EXPECT_EQ(fresh.categoryLikelihoods(d.et, d.sp, computed), lnL);
  EXPECT_EQ(kept, computed);
}

// Scaled values far below the range of floats are stored with their
// pattern's exponent: 500 taxa stay within 1e-7 of a long double
// computation.
TEST(likelihoodEngineTest, SinglePrecisionKeepsFiveHundredTaxaNearALongDoubleComputation) {
  const Case c{"aaJC", true, 500, 12, 4, 0.6, 0.3};
  const Data d = makeData(c, 5);
  likelihoodEngine::options o;
  o.singlePrecision = true;
  likelihoodEngine engine(d.sc, o);
  engine.keep();
  const double lnL = engine.treeLogLikelihood(d.et, d.sp);
  const long double exact = longDoubleLogLikelihood(d.et, d.sc, d.sp);
  EXPECT_NEAR(lnL, static_cast<double>(exact), 1e-7 * std::fabs(lnL));
}
