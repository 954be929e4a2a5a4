// Chains on threads: each thread draws from its own zorRandom stream, and a
// chain run beside another gives exactly what it gives alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/errorMsg.h"
#include "common/progressSink.h"
#include "common/taskRunner.h"
#include "common/zorRandom.h"
#include "mcmc/Chain.h"
#include "mcmc/chainFiles.h"
#include "mcmcFixtures.h"
#include "testSupport.h"

using namespace mcmcFixtures;

namespace {

constexpr std::int64_t RUN_SEED = 20061117;

// Keeps what a chain tells.
class recordingSink : public progressSink {
public:
  void progress(std::string_view text) override { told += text; }
  void note(std::string_view text) override { told += text; }
  std::string told;
};

struct chainResult {
  std::vector<double> logLikelihoods;  // after every burn-in block and at the end
  std::vector<double> alphas;
  Vdouble rates;
  double averageAlpha = 0.0;
  std::string progress;
  std::vector<std::string> files;  // res, Log, trees, current tree, starting tree
  bool operator==(const chainResult&) const = default;
};

// Chain `index` of the run, on the calling thread's stream seeded for it,
// writing its files with the prefix dir/chain<index>. Chain 0 samples
// nucleotides under Jukes-Cantor from a random tree; chain 1 amino acids
// under JTT (the program's model, Chebyshev transition probabilities) from a
// given tree without lengths.
chainResult runChain(int index, const std::string& dir, const std::atomic<bool>* stop = nullptr) {
  zorRandom::r = zorRandom::streamSeed(RUN_SEED, static_cast<std::uint64_t>(index));
  const stochasticProcess process = index == 1 ? vantrelTest::makeProcess("jones", 1.0, 4) : nucleotideProcess();
  const sequenceContainer1G data = index == 1 ? container({{"S1", "ARNDCQEGHILK"},
                                                           {"S2", "ARNDCQEGHILM"},
                                                           {"S3", "ARNECQEGHIVK"},
                                                           {"S4", "AKNDCQDGHLLK"},
                                                           {"S5", "SRNDCHEGYILF"},
                                                           {"S6", "ARQDCQEAHIMK"}},
                                                          aminoAcids())
                                              : ratesAlignment();
  const samplerSettings settings = quickParameters();
  const std::string base = dir + "/chain" + std::to_string(index);
  recordingSink sink;
  auto files = std::make_unique<chainFiles>(base, base + "_current.txt", base + "_start.txt");
  std::unique_ptr<Chain> chain =
      index == 1 ? std::make_unique<Chain>(treeFromText("((S1,S2),(S3,S4),(S5,S6));"), data, &process, settings,
                                           std::move(files), &sink)
                 : std::make_unique<Chain>(data, &process, settings, std::move(files), &sink);
  chain->watchStop(stop);
  chainResult result;
  for (int block = 0; block < 3; ++block) {
    chain->makeBurnInSteps(100, 50);
    result.logLikelihoods.push_back(chain->getLogLikelihood());
    result.alphas.push_back(chain->getCurrentAlpha());
  }
  chain->resetCounters();
  chain->makeInferenceSteps(300, true, true);
  result.logLikelihoods.push_back(chain->getLogLikelihood());
  result.alphas.push_back(chain->getCurrentAlpha());
  result.rates = chain->getRates();
  result.averageAlpha = chain->getAverageAlpha();
  chain->finishOutput();
  chain.reset();  // closes the files
  result.progress = sink.told;
  for (const char* suffix : {"_res.txt", "_Log.txt", "_trees.txt", "_current.txt"})
    result.files.push_back(vantrelTest::readFile(base + suffix));
  if (index == 1) result.files.push_back(vantrelTest::readFile(base + "_start.txt"));
  return result;
}

}  // namespace

TEST(chainThreadsTest, TwoChainsAtOnceGiveExactlyWhatEachGivesAlone) {
  const vantrelTest::ScratchDir scratch;
  std::filesystem::create_directory(scratch.file("alone"));
  std::filesystem::create_directory(scratch.file("together"));
  const std::vector<chainResult> alone = {runChain(0, scratch.file("alone")), runChain(1, scratch.file("alone"))};
  EXPECT_NE(alone[0].rates, alone[1].rates);  // two different streams
  EXPECT_FALSE(alone[0].files[0].empty());

  std::vector<chainResult> together(2);
  std::latch bothStarted(2);  // the two chains start stepping at the same time
  taskRunner::run(2, 2, [&](int index, const std::atomic<bool>& stop) {
    bothStarted.arrive_and_wait();
    together[static_cast<std::size_t>(index)] = runChain(index, scratch.file("together"), &stop);
  });
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(together[i] == alone[i]) << "chain " << i;
  // Each chain's progress: one "." per step, an alpha line per sample.
  EXPECT_EQ(alone[0].progress.substr(0, 318), std::string(310, '.') + "alpha = ");
  EXPECT_EQ(std::count(alone[0].progress.begin(), alone[0].progress.end(), '\n'), 30);
}

TEST(chainThreadsTest, AFailingChainStopsTheOtherAtAStepBoundary) {
  const vantrelTest::ScratchDir scratch;
  std::atomic<int> stepsOfTheLongChain{-1};
  std::atomic<bool> longChainStepping{false};
  int caught = 0;
  try {
    taskRunner::run(2, 2, [&](int index, const std::atomic<bool>& stop) {
      const stochasticProcess process = nucleotideProcess();
      if (index == 0) {
        // Far too long to finish unless stopped.
        zorRandom::r = zorRandom::streamSeed(RUN_SEED, 0);
        Chain chain(ratesAlignment(), &process, quickParameters());
        chain.watchStop(&stop);
        chain.makeBurnInSteps(1, 100);
        longChainStepping.store(true);
        chain.makeBurnInSteps(100000000, 100);
        stepsOfTheLongChain.store(chain.getStepCounters().getTotalProposals());
        return;
      }
      // The failure comes once the other chain is under way.
      while (!longChainStepping.load()) std::this_thread::yield();
      const sequenceContainer1G twice = container({{"A", "ACGT"}, {"B", "ACGA"}, {"A", "ACCA"}}, nucleotides());
      Chain chain(twice, &process, quickParameters());
    });
  } catch (const fatalError& stop) {
    ++caught;
    EXPECT_EQ(stop.exitCode(), 1);
    EXPECT_EQ(stop.text(),
              "\nThe alignment holds more than one sequence named \"A\": sequence names must be distinct\n");
  }
  EXPECT_EQ(caught, 1);
  EXPECT_GE(stepsOfTheLongChain.load(), 1);
  EXPECT_LT(stepsOfTheLongChain.load(), 100000000);
}
