// The run loop of the posterior programs, as a library.
#include "sampler/posteriorRun.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "analysis/burninBlocks.h"
#include "analysis/effectiveSampleSize.h"
#include "analysis/scaleReduction.h"
#include "common/zorRandom.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sequences/alignmentInput.h"
#include "testSupport.h"
#include "trees/treeUtil.h"
#include "trees/userTreeReader.h"

namespace {

struct recorder : posteriorRunObserver {
  std::vector<int> chainsHeard;  // chain of every samples() call, in order
  std::vector<std::vector<long>> states;
  std::vector<posteriorRunStatus> blocks;
  std::atomic<bool>* stopAfterFirstSamplingBlock = nullptr;

  void samples(int chain, const std::vector<posteriorSample>& taken) override {
    chainsHeard.push_back(chain);
    if (states.size() <= static_cast<std::size_t>(chain)) states.resize(static_cast<std::size_t>(chain) + 1);
    for (const posteriorSample& s : taken) states[static_cast<std::size_t>(chain)].push_back(s.state);
  }
  void blockDone(const posteriorRunStatus& status) override {
    blocks.push_back(status);
    if (stopAfterFirstSamplingBlock != nullptr && !status.burnin) stopAfterFirstSamplingBlock->store(true);
  }
};

class posteriorRunTest : public ::testing::Test {
protected:
  posteriorRunTest()
      : input(alignmentInput::read(vantrelTest::dataPath("reference/stewart6.phy"))),
        process(modelTable::makeProcess(modelTable::modelNamed("JTT"), gammaDistribution(1.0, 4))),
        start(dendrix_v1_0_0::userTreeReader::read(vantrelTest::dataPath("reference/stewart6.tree"))) {
    sc = input.container;
    sc.changeGapsToMissingData();
    dendrix_v1_0_0::rootToUnrootedTree(start);
    chainSettings.categories = 4;
    run.chains = 3;
    run.seed = 11;
    run.burnin = 100;
    run.thin = 10;
    run.fixedSteps = 200;
    run.blockSteps = 50;
  }

  alignmentInput::result input;
  sequenceContainer1G sc;
  std::unique_ptr<stochasticProcess> process;
  dendrix_v1_0_0::tree start;
  posteriorSettings chainSettings;
  posteriorRunSettings run;
};

TEST_F(posteriorRunTest, theThreadsChangeNothingAndTheObserverHearsTheChainsInOrder) {
  std::vector<std::unique_ptr<posteriorRun>> runs;
  std::vector<recorder> heard(2);
  for (int threads : {1, 3}) {
    run.threads = threads;
    runs.push_back(std::make_unique<posteriorRun>(sc, *process, std::vector{start}, chainSettings, run));
    runs.back()->run(heard[runs.size() - 1]);
  }
  const posteriorRun& one = *runs[0];
  const posteriorRun& three = *runs[1];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(one.logLikelihoodTrace(i), three.logLikelihoodTrace(i));
    EXPECT_EQ(one.alphaTrace(i), three.alphaTrace(i));
    EXPECT_EQ(one.treeLengthTrace(i), three.treeLengthTrace(i));
    EXPECT_EQ(one.chain(i).steps(), 300);
  }
  EXPECT_NE(one.logLikelihoodTrace(0), one.logLikelihoodTrace(1));  // streams of their own
  const auto a = one.mergedSitePosteriors();
  const auto b = three.mergedSitePosteriors();
  ASSERT_EQ(a.size(), 130u);
  for (std::size_t pos = 0; pos < a.size(); ++pos) {
    EXPECT_EQ(a[pos].mean(), b[pos].mean());
    EXPECT_EQ(a[pos].samples(), 3 * 20);
  }
  // 2 burn-in blocks, 4 sampling blocks; every block hands over chain 0, 1, 2
  ASSERT_EQ(heard[0].blocks.size(), 6u);
  EXPECT_EQ(heard[0].chainsHeard, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
  std::vector<long> states;
  for (long s = 110; s <= 300; s += 10) states.push_back(s);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(heard[1].states[static_cast<std::size_t>(i)], states);
  EXPECT_EQ(heard[0].blocks.back().samples, 20);
  EXPECT_FALSE(heard[0].blocks.back().quantities.empty());
}

// Heated chains: the same bits on 1 and 4 threads; the cold chains are
// sampled, and every heated chain made the run's steps.
TEST_F(posteriorRunTest, heatedChainsAreTheSameOnAnyThreads) {
  run.heated = 3;
  run.heat = 0.5;
  chainSettings.screenCategories = 2;
  std::vector<std::unique_ptr<posteriorRun>> runs;
  for (int threads : {1, 4}) {
    run.threads = threads;
    runs.push_back(std::make_unique<posteriorRun>(sc, *process, std::vector{start}, chainSettings, run));
    recorder heard;
    runs.back()->run(heard);
  }
  const posteriorRun& one = *runs[0];
  const posteriorRun& four = *runs[1];
  long swaps = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(one.logLikelihoodTrace(i), four.logLikelihoodTrace(i));
    EXPECT_EQ(one.alphaTrace(i), four.alphaTrace(i));
    EXPECT_EQ(one.treeLengthTrace(i), four.treeLengthTrace(i));
    ASSERT_EQ(one.group(i).heated(), 3);
    for (int h = 0; h < 3; ++h) {
      EXPECT_EQ(one.group(i).chain(h).steps(), 300);
      EXPECT_EQ(one.group(i).chain(h).streamState(), four.group(i).chain(h).streamState());
    }
    EXPECT_EQ(&one.chain(i), &one.group(i).cold());
    EXPECT_EQ(one.logLikelihoodTrace(i).back(), one.chain(i).logLikelihood());
    long proposed = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 3; ++b) {
        proposed += one.group(i).swapsProposed(a, b);
        swaps += one.group(i).swapsAccepted(a, b);
        EXPECT_EQ(one.group(i).swapsAccepted(a, b), four.group(i).swapsAccepted(a, b));
      }
    EXPECT_EQ(proposed, 300);  // one after every step
  }
  EXPECT_GT(swaps, 0);
}

TEST_F(posteriorRunTest, aStopFlagEndsTheRunAfterTheBlock) {
  run.threads = 2;
  std::atomic<bool> stop{false};
  recorder heard;
  heard.stopAfterFirstSamplingBlock = &stop;
  posteriorRun chains(sc, *process, {start}, chainSettings, run);
  chains.run(heard, &stop);
  EXPECT_EQ(chains.status().steps, 150);
  EXPECT_EQ(chains.status().samples, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chains.alphaTrace(i).size(), 5u);
}

}  // namespace

TEST_F(posteriorRunTest, theMapRateIsTheRateOfTheMostProbableCategory) {
  // Alpha never moves, so every sample has the same four category rates and
  // the map rate must be one of them, the one the summed posterior favours.
  chainSettings.weights.set("alpha", 0.0);
  run.startAlpha = 0.5;
  run.threads = 2;
  posteriorRun chains(sc, *process, std::vector{start}, chainSettings, run);
  recorder heard;
  chains.run(heard);
  const Vdouble map = chains.mostProbableCategoryRates();
  const gammaDistribution categories(0.5, 4);
  ASSERT_EQ(map.size(), 130u);
  std::set<double> seen;
  for (std::size_t pos = 0; pos < map.size(); ++pos) {
    bool isCategoryRate = false;
    for (int k = 0; k < 4; ++k) isCategoryRate |= std::fabs(map[pos] - categories.rates(k)) <= 1e-12 * categories.rates(k);
    EXPECT_TRUE(isCategoryRate) << "site " << pos + 1 << ": " << map[pos];
    seen.insert(map[pos]);
  }
  EXPECT_GE(seen.size(), 2u);  // conserved and variable columns differ
}

TEST_F(posteriorRunTest, theThreadBudgetIsSharedWithoutOversubscription) {
  // {budget, chains, chain threads, engine threads per chain}
  const int table[][4] = {{1, 4, 1, 1}, {3, 4, 3, 1},  {4, 4, 4, 1}, {4, 1, 1, 4},
                          {8, 3, 3, 2}, {15, 4, 4, 3}, {2, 1, 1, 2}, {5, 2, 2, 2}};
  for (const auto& row : table) {
    posteriorRunSettings s;
    s.threads = row[0];
    s.chains = row[1];
    EXPECT_EQ(s.chainThreads(), row[2]) << row[0] << " threads, " << row[1] << " chains";
    EXPECT_EQ(s.engineThreads(), row[3]) << row[0] << " threads, " << row[1] << " chains";
    EXPECT_LE(s.chainThreads() * s.engineThreads(), s.threads);
  }
}

TEST_F(posteriorRunTest, theLikelihoodsThreadsChangeNothing) {
  // Sixteen categories and a screen of four: every whole-tree evaluation of
  // both is spread over the engines' threads (one chain on 2 and 4 threads,
  // two chains on 4: two threads each), with the bits of one thread.
  process = modelTable::makeProcess(modelTable::modelNamed("JTT"), gammaDistribution(1.0, 16));
  chainSettings.categories = 16;
  chainSettings.screenCategories = 4;
  chainSettings.engineThreadedWork = 0.0;  // every evaluation on the threads, however small
  run.burnin = 20;
  run.fixedSteps = 30;
  run.blockSteps = 10;
  for (const int chains : {1, 2}) {
    run.chains = chains;
    std::vector<std::unique_ptr<posteriorRun>> runs;
    for (const int threads : chains == 1 ? std::vector{1, 2, 4} : std::vector{1, 4}) {
      run.threads = threads;
      recorder heard;
      runs.push_back(std::make_unique<posteriorRun>(sc, *process, std::vector{start}, chainSettings, run));
      runs.back()->run(heard);
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
      for (int i = 0; i < chains; ++i) {
        EXPECT_EQ(runs[r]->logLikelihoodTrace(i), runs[0]->logLikelihoodTrace(i)) << chains << " chains, run " << r;
        EXPECT_EQ(runs[r]->alphaTrace(i), runs[0]->alphaTrace(i));
        EXPECT_EQ(runs[r]->treeLengthTrace(i), runs[0]->treeLengthTrace(i));
      }
      EXPECT_EQ(runs[r]->mostProbableCategoryRates(), runs[0]->mostProbableCategoryRates());
    }
    EXPECT_EQ(runs[0]->logLikelihoodTrace(0).size(), 3u);
  }
}

// The posteriors are accumulated once per pattern: a chain of the same
// stream, advanced step for step beside the run and accumulated column by
// column, gives every column's posterior with the same bits (moments, every
// bin, the map rate), and the columns of a pattern share one accumulator.
TEST_F(posteriorRunTest, perPatternPosteriorsAreThoseOfEveryColumn) {
  run.chains = 1;
  run.threads = 1;
  posteriorRun chains(sc, *process, std::vector{start}, chainSettings, run);
  recorder heard;
  chains.run(heard);
  ASSERT_LT(chains.patternCount(), sc.seqLen());  // some columns repeat

  posteriorSettings perChain = chainSettings;
  perChain.engineThreads = run.engineThreads();
  posteriorChain alone(sc, *process, start, run.startAlpha, zorRandom::streamSeed(run.seed, 0), perChain);
  alone.advance(run.burnin, true);
  std::vector<siteRatePosterior> columns(static_cast<std::size_t>(sc.seqLen()));
  Vdouble mass(columns.size() * 4, 0.0);
  Vdouble rateMass(columns.size() * 4, 0.0);
  Vdouble rates;
  VVdouble probs;
  for (long s = 0; s < run.fixedSteps; s += run.thin) {
    alone.advance(run.thin, false);
    alone.sitePosteriors(rates, probs);
    for (std::size_t pos = 0; pos < columns.size(); ++pos) {
      columns[pos].addSample(rates, probs[pos]);
      for (std::size_t k = 0; k < 4; ++k) {
        mass[pos * 4 + k] += probs[pos][k];
        rateMass[pos * 4 + k] += rates[k] * probs[pos][k];
      }
    }
  }
  const std::vector<siteRatePosterior> merged = chains.mergedSitePosteriors();
  const std::vector<siteRatePosterior> patterns = chains.mergedPatternPosteriors();
  const Vdouble map = chains.mostProbableCategoryRates();
  ASSERT_EQ(merged.size(), columns.size());
  for (std::size_t pos = 0; pos < columns.size(); ++pos) {
    EXPECT_EQ(merged[pos].mean(), columns[pos].mean()) << "column " << pos + 1;
    EXPECT_EQ(merged[pos].sd(), columns[pos].sd()) << "column " << pos + 1;
    EXPECT_EQ(merged[pos].binMass(), columns[pos].binMass()) << "column " << pos + 1;
    EXPECT_EQ(merged[pos].samples(), 20);
    const siteRatePosterior& shared =
        patterns[static_cast<std::size_t>(chains.patternOfPosition(static_cast<int>(pos)))];
    EXPECT_EQ(shared.binMass(), columns[pos].binMass());
    std::size_t best = pos * 4;
    for (std::size_t c = best + 1; c < pos * 4 + 4; ++c)
      if (mass[c] > mass[best]) best = c;
    EXPECT_EQ(map[pos], rateMass[best] / mass[best]) << "column " << pos + 1;
  }
}

// The memory-saving mode recomputes what it does not keep: the chains'
// traces and posteriors are the same bits for every number of levels.
TEST_F(posteriorRunTest, theMemorySavingModeChangesNoResult) {
  process = modelTable::makeProcess(modelTable::modelNamed("JTT"), gammaDistribution(1.0, 16));
  chainSettings.categories = 16;
  chainSettings.screenCategories = 4;
  run.chains = 2;
  run.threads = 2;
  std::vector<std::unique_ptr<posteriorRun>> runs;
  for (const int levels : {0, 1, 2, 3}) {
    chainSettings.savingLevels = levels;
    recorder heard;
    runs.push_back(std::make_unique<posteriorRun>(sc, *process, std::vector{start}, chainSettings, run));
    runs.back()->run(heard);
  }
  for (std::size_t r = 1; r < runs.size(); ++r) {
    for (int i = 0; i < run.chains; ++i) {
      EXPECT_EQ(runs[r]->logLikelihoodTrace(i), runs[0]->logLikelihoodTrace(i)) << r << " levels";
      EXPECT_EQ(runs[r]->alphaTrace(i), runs[0]->alphaTrace(i));
      EXPECT_EQ(runs[r]->treeLengthTrace(i), runs[0]->treeLengthTrace(i));
    }
    EXPECT_EQ(runs[r]->mostProbableCategoryRates(), runs[0]->mostProbableCategoryRates());
    const auto a = runs[r]->mergedPatternPosteriors();
    const auto b = runs[0]->mergedPatternPosteriors();
    for (std::size_t p = 0; p < a.size(); ++p) EXPECT_EQ(a[p].binMass(), b[p].binMass());
  }
}

namespace {

// Keeps every chain's traces from the samples heard and applies the batch
// rule (effectiveSampleSize, scaleReduction on every sample) after each
// block, beside the run's own verdict.
struct batchRule : posteriorRunObserver {
  explicit batchRule(const posteriorRunSettings& s) : settings(s), traces(static_cast<std::size_t>(s.chains)) {}
  posteriorRunSettings settings;
  std::vector<std::array<Vdouble, 3>> traces;  // per chain: lnL, alpha, TL
  std::vector<bool> verdicts, runVerdicts;
  double largestDifference = 0.0;  // of a figure from the batch one, relative

  void samples(int chain, const std::vector<posteriorSample>& taken) override {
    for (const posteriorSample& s : taken) {
      auto& t = traces[static_cast<std::size_t>(chain)];
      t[0].push_back(s.logLikelihood);
      t[1].push_back(s.alpha);
      t[2].push_back(s.treeLength);
    }
  }
  void blockDone(const posteriorRunStatus& status) override {
    if (status.burnin) return;
    // the samples kept: from the start the blocks give, whatever the run says
    const std::size_t start = static_cast<std::size_t>(
        burninBlocks(settings.burninFraction).retainedStart(static_cast<long>(traces.front()[0].size())));
    EXPECT_EQ(static_cast<std::size_t>(status.retainedStart), start);
    bool converged = status.sites.passed;
    for (std::size_t q = 0; q < 3; ++q) {
      VVdouble chains;
      for (const auto& t : traces) chains.emplace_back(t[q].begin() + static_cast<std::ptrdiff_t>(start), t[q].end());
      const double ess = effectiveSampleSize::summedOverChains(chains);
      const double psrf = chains.size() >= 2 ? scaleReduction::psrf(chains) : 0.0;
      converged = converged && ess >= settings.essLimit && (chains.size() < 2 || psrf <= settings.psrfLimit);
      const quantityDiagnostics& figures = status.quantities[q];
      largestDifference = std::max(largestDifference, std::fabs(figures.ess - ess) / ess);
      if (chains.size() >= 2)
        largestDifference = std::max(largestDifference, std::fabs(figures.psrf - psrf) / psrf);
    }
    verdicts.push_back(converged);
    runVerdicts.push_back(status.converged);
  }
};

}  // namespace

// The running sums decide most blocks, yet every block's verdict is the
// batch rule's on the samples kept, so the run stops at the first block
// where the batch rule passes; the figures of each block agree with the
// batch ones to 1e-6 (the ESS may differ more only where one of its
// estimator's decisions lies within rounding of zero, which these runs do
// not meet). With a first fraction left out, the running sums start anew
// whenever the samples kept begin later.
TEST_F(posteriorRunTest, theRunningCheckStopsWhereTheBatchRuleStops) {
  run.fixedSteps = -1;
  run.maxSteps = 20000;
  run.essLimit = 25.0;
  run.psrfLimit = 1.1;
  run.blockSteps = 50;
  run.threads = 3;
  for (const auto& [chains, fraction] : {std::pair{1, 0.0}, std::pair{3, 0.0}, std::pair{3, 0.25}}) {
    SCOPED_TRACE(std::to_string(chains) + " chains, fraction " + std::to_string(fraction));
    run.chains = chains;
    run.burninFraction = fraction;
    batchRule rule(run);
    posteriorRun sampler(sc, *process, {start}, chainSettings, run);
    sampler.run(rule);
    ASSERT_FALSE(rule.verdicts.empty());
    EXPECT_EQ(rule.runVerdicts, rule.verdicts);
    EXPECT_TRUE(sampler.status().converged);
    if (fraction > 0.0) {
      EXPECT_GT(sampler.status().retainedStart, 0);
    }
    EXPECT_LT(sampler.batchChecks(), static_cast<long>(rule.verdicts.size()) / 4);
    EXPECT_LT(rule.largestDifference, 1e-6);
    // at the stop, the figures are the batch ones
    const std::vector<quantityDiagnostics> last = sampler.diagnostics();
    for (std::size_t q = 0; q < last.size(); ++q) {
      EXPECT_EQ(last[q].ess, sampler.status().quantities[q].ess);
      EXPECT_TRUE(last[q].psrf == sampler.status().quantities[q].psrf || std::isnan(last[q].psrf));
    }
  }
}

// Leaving out a first fraction changes no draw: the traces are those of the
// run that keeps every sample, while the site posteriors and the splits
// count only the samples from the blocks' start on (48 of 200 left out at
// 0.25: the largest block start not above 50).
TEST_F(posteriorRunTest, aFirstFractionLeftOutChangesNoDrawAndCountsTheSamplesKept) {
  run.fixedSteps = 2000;
  run.threads = 3;
  std::vector<std::unique_ptr<posteriorRun>> runs;
  for (const double fraction : {0.0, 0.25}) {
    run.burninFraction = fraction;
    runs.push_back(std::make_unique<posteriorRun>(sc, *process, std::vector{start}, chainSettings, run));
    recorder heard;
    runs.back()->run(heard);
  }
  const posteriorRun& all = *runs[0];
  const posteriorRun& kept = *runs[1];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all.logLikelihoodTrace(i), kept.logLikelihoodTrace(i));
  EXPECT_EQ(all.retainedStart(), 0);
  EXPECT_EQ(kept.retainedStart(), 48);
  EXPECT_EQ(all.mergedPatternPosteriors().front().samples(), 3 * 200);
  EXPECT_EQ(kept.mergedPatternPosteriors().front().samples(), 3 * 152);
  EXPECT_EQ(kept.chainPatternPosteriors(1).front().samples(), 152);
  EXPECT_EQ(all.mergedSplits().trees(), 3 * 200);
  EXPECT_EQ(kept.mergedSplits().trees(), 3 * 152);
  EXPECT_NE(all.mergedPatternPosteriors().front().mean(), kept.mergedPatternPosteriors().front().mean());
}

// Two chains on fixed trees, one five times as long as the other, disagree
// on every site's mean rate: with the quantities' limits out of the way, the
// sites alone keep the run from converging; on the same tree it converges.
TEST_F(posteriorRunTest, chainsThatDisagreeOnTheSitesRatesDoNotConverge) {
  chainSettings.weights.fix(moveParameter::topology);
  chainSettings.weights.fix(moveParameter::branchLengths);
  chainSettings.startInterchanges = 0;
  run.chains = 2;
  run.threads = 2;
  run.fixedSteps = -1;
  run.maxSteps = 3000;
  run.psrfLimit = 1e9;
  run.essLimit = 1.0;
  run.watchTreeLength = false;
  dendrix_v1_0_0::tree longer = start;
  std::vector<dendrix_v1_0_0::tree::nodeP> nodes;
  longer.getAllNodes(nodes, longer.getRoot());
  for (auto* node : nodes)
    if (!node->isRoot()) node->setDisToFather(5.0 * node->dis2father());
  for (const bool disagree : {false, true}) {
    SCOPED_TRACE(disagree ? "trees of different lengths" : "one tree");
    posteriorRun chains(sc, *process, {start, disagree ? longer : start}, chainSettings, run);
    recorder heard;
    chains.run(heard);
    const siteAgreement sites = chains.siteRateAgreement();
    EXPECT_TRUE(sites.watched);
    EXPECT_GE(sites.site, 0);
    EXPECT_EQ(sites.passed, !disagree);
    EXPECT_EQ(chains.status().converged, !disagree);
    if (disagree) {
      EXPECT_GT(sites.largest, 1.0);
      EXPECT_EQ(chains.status().steps, 3000);
    } else {
      EXPECT_LT(sites.largest, run.siteAgreementLimit);
    }
  }
}
