// The sampler with proper priors: its moves' Hastings factors against their
// closed forms, rejected moves undone bit for bit, the prior sampled when
// the data say nothing, and runs that depend on the seed alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "common/zorRandom.h"
#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"
#include "modelFixtures.h"
#include "sampler/alphaMultiplier.h"
#include "sampler/branchMultiplier.h"
#include "sampler/interchangeMove.h"
#include "sampler/posteriorChain.h"
#include "sampler/pruneRegraftMove.h"
#include "sampler/treeLengthMultiplier.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"
#include "traceSummary.h"

using vantrelTest::treeFromText;
using dendrix_v1_0_0::tree;
using testing::ExitedWithCode;
using testing::StrEq;

namespace {

const char* const EIGHT_TAXA =
    "((A:0.1,B:0.2):0.05,(C:0.3,(D:0.12,E:0.07):0.02):0.06,(F:0.5,(G:0.08,H:0.09):0.03):0.07);";

// Everything a move may change: per node (in the order of a fixed list of
// the nodes) the father, the sons in order and the length's bits; alpha's
// bits and the categories' rates.
struct snapshot {
  std::vector<const tree::TreeNode*> fathers;
  std::vector<std::vector<tree::nodeP>> sons;
  std::vector<std::uint64_t> lengths;
  std::uint64_t alpha = 0;
  std::vector<std::uint64_t> rates;
  bool operator==(const snapshot&) const = default;
};

snapshot take(posteriorState& s, const std::vector<tree::nodeP>& nodes) {
  snapshot out;
  for (const tree::nodeP node : nodes) {
    out.fathers.push_back(node->father());
    out.sons.push_back(node->sons);
    out.lengths.push_back(std::bit_cast<std::uint64_t>(node->dis2father()));
  }
  out.alpha = std::bit_cast<std::uint64_t>(s.alpha());
  for (int k = 0; k < s.gamma().categories(); ++k)
    out.rates.push_back(std::bit_cast<std::uint64_t>(s.gamma().rates(k)));
  return out;
}

// The nontrivial splits of an unrooted tree, each as the set of leaf names
// on the side without the first leaf name in alphabetical order.
std::set<std::set<std::string>> splits(const tree& et) {
  std::vector<const tree::TreeNode*> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  std::set<std::string> all;
  for (const auto* leaf : leaves) all.insert(leaf->name());
  std::set<std::set<std::string>> out;
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  for (const auto* node : nodes) {
    if (node->isRoot() || node->isLeaf()) continue;
    std::vector<const tree::TreeNode*> below;
    et.getAllLeaves(below, node);
    std::set<std::string> side;
    for (const auto* leaf : below) side.insert(leaf->name());
    if (side.count(*all.begin()) != 0) {
      std::set<std::string> other;
      std::set_difference(all.begin(), all.end(), side.begin(), side.end(), std::inserter(other, other.end()));
      side = other;
    }
    if (side.size() > 1 && side.size() < all.size() - 1) out.insert(side);
  }
  return out;
}

std::string text(const tree& et) {
  std::ostringstream out;
  out.precision(17);
  et.output(out);
  return out.str();
}

sequenceContainer1G missingAlignment(int taxa, int positions) {
  sequenceContainer1G sc;
  for (int i = 0; i < taxa; ++i)
    sc.add(sequence(std::string(static_cast<std::size_t>(positions), '?'), std::string(1, static_cast<char>('A' + i)), "",
                    sc.numberOfSeqs(), vantrelTest::aminoAlphabet()));
  return sc;
}

// Four categories, and every move on (SPR is off by default).
posteriorSettings fourCategories() {
  posteriorSettings settings;
  settings.categories = 4;
  settings.weights.set("NNI", 4.0);
  settings.weights.set("SPR", 2.0);
  settings.weights.set("eSPR", 2.0);
  return settings;
}

using vantrelTest::summarise;
using vantrelTest::traceSummary;

}  // namespace

// Each move's Hastings factor, computed by the move, against the closed form
// recomputed from the state before and after; then the undo, bit for bit.
TEST(PosteriorMoveTest, HastingsFactorsMatchClosedFormsAndRestoreIsExact) {
  zorRandom::r = 12345;
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 0.7, 4);
  posteriorState s(treeFromText(EIGHT_TAXA), process);
  std::vector<tree::nodeP> nodes;
  s.et.getAllNodes(nodes, s.et.getRoot());
  const std::vector<std::unique_ptr<posteriorMove>> moves = [] {
    std::vector<std::unique_ptr<posteriorMove>> m;
    m.push_back(std::make_unique<branchMultiplier>());
    m.push_back(std::make_unique<treeLengthMultiplier>());
    m.push_back(std::make_unique<alphaMultiplier>());
    m.push_back(std::make_unique<interchangeMove>());
    m.push_back(std::make_unique<pruneRegraftMove>());
    return m;
  }();
  for (const auto& move : moves) {
    SCOPED_TRACE(move->name());
    for (int trial = 0; trial < 200; ++trial) {
      const snapshot before = take(s, nodes);
      const std::set<std::set<std::string>> splitsBefore = splits(s.et);
      double logHastings = 0.0;
      ASSERT_EQ(move->propose(s, logHastings), posteriorMove::outcome::proposed);
      const snapshot after = take(s, nodes);
      // The closed form from the two states.
      double expected = 0.0;
      const std::string& name = move->name();
      std::vector<std::size_t> changedFather, changedLength;
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (before.fathers[i] != after.fathers[i]) changedFather.push_back(i);
        if (before.lengths[i] != after.lengths[i]) changedLength.push_back(i);
      }
      if (name == "branch") {
        ASSERT_EQ(changedLength.size(), 1U);
        ASSERT_TRUE(changedFather.empty());
        const std::size_t i = changedLength[0];
        expected = std::log(std::bit_cast<double>(after.lengths[i]) / std::bit_cast<double>(before.lengths[i]));
      } else if (name == "tree length") {
        ASSERT_EQ(changedLength.size(), nodes.size() - 1);
        const std::size_t i = changedLength[0];
        const double c = std::bit_cast<double>(after.lengths[i]) / std::bit_cast<double>(before.lengths[i]);
        for (const std::size_t j : changedLength)
          EXPECT_NEAR(std::bit_cast<double>(after.lengths[j]) / std::bit_cast<double>(before.lengths[j]), c, 1e-12);
        expected = static_cast<double>(nodes.size() - 1) * std::log(c);
      } else if (name == "alpha") {
        ASSERT_TRUE(changedLength.empty());
        expected = std::log(s.alpha() / std::bit_cast<double>(before.alpha));
      } else if (name == "NNI") {
        // Two subtrees trade places, lengths kept: one split replaced.
        ASSERT_EQ(changedFather.size(), 2U);
        ASSERT_TRUE(changedLength.empty());
        const auto splitsAfter = splits(s.et);
        std::vector<std::set<std::string>> common;
        std::set_intersection(splitsBefore.begin(), splitsBefore.end(), splitsAfter.begin(), splitsAfter.end(),
                              std::back_inserter(common));
        EXPECT_EQ(common.size(), splitsBefore.size() - 1);
        expected = 0.0;
      } else {
        // SPR: c is the node whose length became its own plus its old
        // father p's, t the node that p adopted; x = t's old length.
        ASSERT_GE(changedFather.size(), 2U);
        const auto length = [&](const snapshot& from, std::size_t i) { return std::bit_cast<double>(from.lengths[i]); };
        const auto indexOf = [&](const tree::TreeNode* node) {
          return static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
        };
        std::vector<std::size_t> cs, ts;
        for (const std::size_t i : changedFather) {
          const std::size_t father = indexOf(before.fathers[i]);
          if (father < nodes.size() && length(after, i) == length(before, i) + length(before, father)) cs.push_back(i);
        }
        ASSERT_EQ(cs.size(), 1U);
        const std::size_t c = cs[0];
        const std::size_t p = indexOf(before.fathers[c]);
        for (const std::size_t i : changedFather) {
          if (after.fathers[i] == nodes[p]) ts.push_back(i);
        }
        ASSERT_EQ(ts.size(), 1U);
        const std::size_t t = ts[0];
        const double x = length(after, t) + length(after, p);
        expected = std::log(length(before, t) / length(after, c));
        EXPECT_NEAR(x, std::bit_cast<double>(before.lengths[t]), 1e-15);
      }
      EXPECT_NEAR(logHastings, expected, 1e-12) << "trial " << trial;
      move->restore(s);
      ASSERT_TRUE(take(s, nodes) == before) << "trial " << trial;
      // Move on from time to time, so the trials see varied trees.
      if (trial % 3 == 0) move->propose(s, logHastings);
    }
  }
}

// No data (every character unknown): the chain samples the prior. Means of
// alpha (exponential of mean 1 above 0.01: 1.01), of one branch (0.1) and of
// the tree length (13 branches: 1.3) within four Monte Carlo standard
// errors, and the 15 topologies of five taxa equally often (chi-square).
TEST(PosteriorChainTest, WithoutDataSamplesThePrior) {
  const sequenceContainer1G data = missingAlignment(5, 1);
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  {
    // Five taxa for the topologies.
    posteriorChain chain(data, process, treeFromText("((A:0.1,B:0.1):0.1,C:0.1,(D:0.1,E:0.1):0.1);"), 0.5, 7,
                         fourCategories());
    chain.advance(2000, true);
    std::map<std::set<std::set<std::string>>, int> counts;
    const int samples = 6000;
    for (int i = 0; i < samples; ++i) {
      chain.advance(10, false);
      ++counts[splits(chain.currentTree())];
    }
    EXPECT_EQ(counts.size(), 15U);
    double chi2 = 0.0;
    const double expected = samples / 15.0;
    for (const auto& [topology, n] : counts) chi2 += (n - expected) * (n - expected) / expected;
    // Samples 10 steps apart are close to independent for the topology; 14
    // degrees of freedom, 0.999 quantile 36.1.
    EXPECT_LT(chi2, 36.1);
  }
  const sequenceContainer1G eight = missingAlignment(8, 1);
  posteriorChain chain(eight, process, treeFromText(EIGHT_TAXA), 0.5, 11, fourCategories());
  chain.advance(5000, true);
  Vdouble alphas, lengths, oneBranch;
  for (int i = 0; i < 15000; ++i) {
    chain.advance(5, false);
    alphas.push_back(chain.alpha());
    lengths.push_back(chain.treeLength());
    std::vector<const tree::TreeNode*> leaves;
    chain.currentTree().getAllLeaves(leaves, chain.currentTree().getRoot());
    for (const auto* leaf : leaves) {
      if (leaf->name() == "A") oneBranch.push_back(leaf->dis2father());
    }
  }
  const struct {
    const char* what;
    const Vdouble& trace;
    double mean;
  } cases[] = {{"alpha", alphas, 1.01}, {"tree length", lengths, 1.3}, {"branch of A", oneBranch, 0.1}};
  for (const auto& c : cases) {
    const traceSummary summary = summarise(c.trace);
    EXPECT_NEAR(summary.mean, c.mean, 4.0 * summary.mcse) << c.what << " mcse " << summary.mcse;
    EXPECT_LT(summary.mcse, 0.05 * c.mean) << c.what;
  }
  // Every move was tried and the continuous ones accept near their target.
  for (const auto& move : chain.moves()) {
    EXPECT_GT(move.proposed, 0) << move.name;
    if (move.stepSize > 0.0) {
      EXPECT_NEAR(static_cast<double>(move.accepted) / move.proposed, 0.3, 0.1) << move.name;
    }
  }
}

// The chain's log-likelihood is the one of its current state, whatever it
// rejected on the way; the site posteriors are distributions over the
// categories of mean rate 1.
TEST(PosteriorChainTest, StateAndSitePosteriorsAreThoseOfTheCurrentState) {
  const sequenceContainer1G data = vantrelTest::readReferenceAlignment("stewart6.phy");
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  posteriorChain chain(data, process, vantrelTest::readReferenceTree("stewart6.tree"), 1.0, 3, fourCategories());
  for (int block = 0; block < 5; ++block) {
    chain.advance(200, block < 3);
    stochasticProcess current = process;
    static_cast<gammaDistribution*>(current.distr())->setAlpha(chain.alpha());
    likelihoodEngine fresh(data);
    EXPECT_DOUBLE_EQ(chain.logLikelihood(), fresh.treeLogLikelihood(chain.currentTree(), current));
  }
  const auto rejections = [&chain] {
    long count = 0;
    for (const auto& move : chain.moves()) count += move.proposed - move.accepted;
    return count;
  };
  EXPECT_GT(rejections(), 100);
  // The site posteriors are read right after a rejected step, whose
  // candidate was the engine's last evaluation.
  const long before = rejections();
  while (rejections() == before) chain.advance(1, false);
  Vdouble rates;
  VVdouble probs;
  chain.sitePosteriors(rates, probs);
  ASSERT_EQ(rates.size(), 4U);
  EXPECT_NEAR((rates[0] + rates[1] + rates[2] + rates[3]) / 4.0, 1.0, 1e-12);
  EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
  stochasticProcess current = process;
  static_cast<gammaDistribution*>(current.distr())->setAlpha(chain.alpha());
  ASSERT_EQ(probs.size(), static_cast<std::size_t>(data.seqLen()));
  for (int pos = 0; pos < data.seqLen(); ++pos) {
    const Vdouble& row = probs[static_cast<std::size_t>(pos)];
    ASSERT_EQ(row.size(), 4U);
    EXPECT_NEAR(row[0] + row[1] + row[2] + row[3], 1.0, 1e-12);
    Vdouble plain(4);
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(rates[static_cast<std::size_t>(k)], current.rates(k));
      plain[static_cast<std::size_t>(k)] =
          current.ratesProb(k) *
          likelihoodComputation::getLofPos(pos, chain.currentTree(), data, current, current.rates(k));
      sum += plain[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(row[static_cast<std::size_t>(k)], plain[static_cast<std::size_t>(k)] / sum, 1e-12)
          << "position " << pos << " category " << k;
  }
}

// With a screen, the burn-in's likelihood is that of its state under the
// screen's categories and every later one under all of them, from the first
// step that does not adapt on; the site posteriors have all the categories.
TEST(PosteriorChainTest, TheScreenRunsTheBurnInAndTheFullLikelihoodTheRest) {
  const sequenceContainer1G data = vantrelTest::readReferenceAlignment("stewart6.phy");
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  posteriorSettings settings = fourCategories();
  settings.screenCategories = 2;
  posteriorChain chain(data, process, vantrelTest::readReferenceTree("stewart6.tree"), 1.0, 5, settings);
  const auto plain = [&](int categories) {
    stochasticProcess current = vantrelTest::makeProcess("JTT", chain.alpha(), categories);
    return likelihoodEngine(data).treeLogLikelihood(chain.currentTree(), current);
  };
  chain.advance(300, true);
  EXPECT_DOUBLE_EQ(chain.logLikelihood(), plain(2));
  EXPECT_NE(chain.logLikelihood(), plain(4));
  chain.advance(0, false);
  EXPECT_DOUBLE_EQ(chain.logLikelihood(), plain(4));
  chain.advance(300, false);
  EXPECT_DOUBLE_EQ(chain.logLikelihood(), plain(4));
  Vdouble rates;
  VVdouble probs;
  chain.sitePosteriors(rates, probs);
  EXPECT_EQ(rates.size(), 4U);
}

// The two-stage acceptance samples the full posterior whatever the screen:
// with a screen of one category (no gamma at all, blind to alpha) the means
// of alpha and of the tree length agree with those of a chain without a
// screen within four combined Monte Carlo standard errors, and the screen
// turned most rejected proposals away before the full likelihood.
TEST(PosteriorChainTest, AScreenLeavesThePosteriorAsItIs) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  const sequenceContainer1G data = vantrelTest::readReferenceAlignment("stewart6.phy");
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  struct summary {
    double alpha, alphaError, length, lengthError;
  };
  const auto run = [&](int screen, std::int64_t seed, long& passed, long& judged) {
    posteriorSettings settings = fourCategories();
    settings.screenCategories = screen;
    posteriorChain chain(data, process, vantrelTest::readReferenceTree("stewart6.tree"), 1.0, seed, settings);
    chain.advance(2000, true);
    Vdouble alphas, lengths;
    for (int i = 0; i < 4000; ++i) {
      chain.advance(10, false);
      alphas.push_back(chain.alpha());
      lengths.push_back(chain.treeLength());
    }
    passed = chain.screenPassed();
    judged = chain.screened();
    const auto mean = [](const Vdouble& v) {
      double sum = 0.0;
      for (const double x : v) sum += x;
      return sum / static_cast<double>(v.size());
    };
    const auto error = [](const Vdouble& v) {
      const effectiveSampleSize::estimate e = effectiveSampleSize::initialMonotone(v);
      return std::sqrt(e.variance / e.ess);
    };
    return summary{mean(alphas), error(alphas), mean(lengths), error(lengths)};
  };
  long passed = 0, judged = 0;
  const summary plain = run(0, 21, passed, judged);
  EXPECT_EQ(judged, 0);
  const summary screened = run(1, 22, passed, judged);
  EXPECT_GT(judged, 30000);
  EXPECT_LE(judged, 40000);
  EXPECT_LT(passed, judged / 2);
  EXPECT_LT(std::abs(plain.alpha - screened.alpha),
            4.0 * std::hypot(plain.alphaError, screened.alphaError));
  EXPECT_LT(std::abs(plain.length - screened.length),
            4.0 * std::hypot(plain.lengthError, screened.lengthError));
}

// A run depends on its seed alone: in one go, in blocks with other draws of
// the calling thread between them, and on another thread; the calling
// thread's stream is left as it was. Step sizes move while adapting only.
TEST(PosteriorChainTest, RunsInBlocksAndOnThreadsAreIdentical) {
  const sequenceContainer1G data = vantrelTest::readReferenceAlignment("stewart6.phy");
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  const tree start = vantrelTest::readReferenceTree("stewart6.tree");
  posteriorSettings settings = fourCategories();
  settings.startInterchanges = 3;
  struct result {
    std::string tree;
    double logL, alpha;
    std::vector<double> steps;
    std::vector<long> counts;
    bool operator==(const result&) const = default;
  };
  const auto describe = [](const posteriorChain& chain) {
    result r{text(chain.currentTree()), chain.logLikelihood(), chain.alpha(), {}, {}};
    for (const auto& m : chain.moves()) {
      r.steps.push_back(m.stepSize);
      r.counts.push_back(m.proposed);
      r.counts.push_back(m.accepted);
    }
    return r;
  };
  posteriorChain whole(data, process, start, 0.8, 99, settings);
  zorRandom::r = 5;
  EXPECT_EQ(whole.advance(600, true), 600);
  const std::vector<double> tuned = describe(whole).steps;
  EXPECT_EQ(whole.advance(400, false), 400);
  EXPECT_EQ(zorRandom::r, 5);
  const result one = describe(whole);
  EXPECT_EQ(one.steps, tuned);
  EXPECT_NE(tuned, describe(posteriorChain(data, process, start, 0.8, 99, settings)).steps);
  EXPECT_EQ(whole.steps(), 1000);

  zorRandom::r = 123;
  posteriorChain blocks(data, process, start, 0.8, 99, settings);
  EXPECT_EQ(zorRandom::r, 123);
  for (int i = 0; i < 6; ++i) {
    blocks.advance(100, true);
    zorRandom::giveUniformFraction();
  }
  for (int i = 0; i < 4; ++i) blocks.advance(100, false);
  EXPECT_TRUE(describe(blocks) == one);

  result onThread;
  std::thread worker([&] {
    zorRandom::r = 77;
    posteriorChain chain(data, process, start, 0.8, 99, settings);
    chain.advance(600, true);
    chain.advance(400, false);
    onThread = describe(chain);
  });
  worker.join();
  EXPECT_TRUE(onThread == one);

  // A stop already requested: no step.
  const std::atomic<bool> stop{true};
  EXPECT_EQ(blocks.advance(10, false, &stop), 0);
}

TEST(PosteriorChainTest, BadInputStopsWithAClearMessage) {
  const sequenceContainer1G data = missingAlignment(4, 2);
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  const struct {
    const char* startTree;
    double alpha;
    int categories;
    const char* message;
  } cases[] = {
      {"((A:0.1,B:0.1):0.1,C:0.1,X:0.1);", 1.0, 4,
       "\nThe starting tree names the sequence \"X\", which is not in the alignment\n"},
      {"((A:0.1,B:0.1):0.1,C:0.1);", 1.0, 4, "\nThe sequence \"D\" is not a leaf of the starting tree\n"},
      {"((A:0.1,B:0.1):0.1,C:0.1,D);", 1.0, 4, "\nEvery branch of the starting tree needs a length of 0 or more\n"},
      {"((A:0.1,B:0.1):0.1,C:0.1,D:0.1);", 0.001, 4, "\nThe starting alpha must lie in [0.01, 100]\n"},
      {"((A:0.1,B:0.1):0.1,C:0.1,D:0.1);", 1.0, 16,
       "\nThe sampler's process needs a gamma distribution of 16 categories\n"},
  };
  for (const auto& c : cases) {
    posteriorSettings settings;
    settings.categories = c.categories;
    vantrelTest::expectStop([&] { posteriorChain(data, process, treeFromText(c.startTree), c.alpha, 1, settings); }, 1,
                            StrEq(c.message));
  }
}
