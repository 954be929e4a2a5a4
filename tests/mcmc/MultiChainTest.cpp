/*
 * Runs short MCMC jobs on fixture data and checks how MultiChain names its files, counts steps and
 * samples, averages over chains and decides that it may stop. The generator state zorRandom::r is
 * shared by the whole process, so tests that run chains set it before they build a MultiChain.
 * Chains have to run before their rates, averages or convergence mean anything, and the output
 * files get their final names only through a separate closing call.
 */
#include "mcmc/MultiChain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "common/zorRandom.h"
#include "mcmc/chainFiles.h"
#include "mcmcFixtures.h"
#include "testSupport.h"

using ::testing::StrEq;
using namespace mcmcFixtures;

namespace {

class MultiChainTest : public ::testing::Test {
protected:
  // The settings with the chains' files under the scratch folder.
  samplerSettings inScratch() const {
    // Works on a copy, so parameters keeps its own outDir. A test that changes parameters must do
    // so before it calls this.
    samplerSettings s = parameters;
    s.outDir = scratch.path().string() + "/";
    return s;
  }
  vantrelTest::ScratchDir scratch{true};
  const stochasticProcess process = nucleotideProcess();
  const sequenceContainer1G data = ratesAlignment();
  samplerSettings parameters = quickParameters();
};

}  // namespace

TEST(MultiChainNamesTest, ChainFileNames) {
  EXPECT_EQ(MultiChain::getChainsFileNames(3, "out//"),
            (std::vector<std::string>{"out//chain0", "out//chain1", "out//chain2"}));
}

TEST_F(MultiChainTest, BlocksAndAverages) {
  zorRandom::r = 2;
  MultiChain chains(2, data, &process, inScratch(), chainFiles::factory());
  EXPECT_EQ(chains.computeHowManyInferenceStepsToDo(0, 250), 100);
  // The block of 100 steps is cut to what is left of the total: 250 - 200 = 50.
  EXPECT_EQ(chains.computeHowManyInferenceStepsToDo(200, 250), 50);
  chains.runChains(100, 250);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(chains.getChain(i).getSampleCount(), 25);
  // The files get their names when the run is complete.
  EXPECT_TRUE(std::filesystem::exists(scratch.file("chain1_res.txt.partial")));
  EXPECT_FALSE(std::filesystem::exists(scratch.file("chain1_res.txt")));
  chains.finishOutputs();
  EXPECT_TRUE(std::filesystem::exists(scratch.file("chain1_res.txt")));
  EXPECT_FALSE(std::filesystem::exists(scratch.file("chain1_res.txt.partial")));

  const Vdouble a = chains.getChain(0).getRates();
  const Vdouble b = chains.getChain(1).getRates();
  const Vdouble average = chains.getAverageRatesAllChains();
  ASSERT_EQ(average.size(), a.size());
  // Halving a double is exact short of underflow, so exact comparison holds whether the sum or
  // each term is halved.
  for (std::size_t j = 0; j < a.size(); ++j) EXPECT_EQ(average[j], (a[j] + b[j]) / 2.0);
  EXPECT_EQ(chains.getAverageAlphaOverAllChains(),
            (chains.getChain(0).getAverageAlpha() + chains.getChain(1).getAverageAlpha()) / 2.0);
  EXPECT_NE(a, b);  // the chains are independent
}

TEST_F(MultiChainTest, OneChainAveragesAreItsOwnAndCorrelationPasses) {
  zorRandom::r = 3;
  MultiChain chains(1, data, &process, inScratch());
  chains.runChains(50, 50);
  EXPECT_EQ(chains.getAverageRatesAllChains(), chains.getChain(0).getRates());
  EXPECT_TRUE(chains.correlationTest());
}

TEST_F(MultiChainTest, ConvergenceNeedsTheRatesToStayForConvergenceSteps) {
  zorRandom::r = 6;
  MultiChain chains(1, data, &process, inScratch());
  chains.runChains(50, 50);
  // A test on moved rates takes a new reference; the same rates then pass
  // only convergenceSteps steps later.
  chains.checkIfRatesOfChainsConverged(1000);
  // No chain has moved since the call above, so the rates match the reference, but zero steps have
  // passed since step 1000.
  const bool movedAgain = chains.checkIfRatesOfChainsConverged(1000);
  EXPECT_FALSE(movedAgain);
  EXPECT_EQ(chains.getReferenceRates(), chains.getAverageRatesAllChains());
  const int reference = chains.getCollectedRefRatesStep();
  EXPECT_EQ(reference, 1000);
  EXPECT_FALSE(chains.checkIfRatesOfChainsConverged(reference + 299));
  // The wait includes its limit: 299 steps after the reference fail and 300 pass.
  EXPECT_TRUE(chains.checkIfRatesOfChainsConverged(reference + 300));
}

TEST_F(MultiChainTest, EveryRunTakesItsOwnFirstReference) {
  // A second run in the same process inherits nothing of the first.
  zorRandom::r = 6;
  MultiChain first(1, data, &process, parameters);
  first.runChains(50, 50);
  EXPECT_FALSE(first.checkIfRatesOfChainsConverged(1000));
  EXPECT_EQ(first.getCollectedRefRatesStep(), 1000);

  // Starts from the same state as the first run, so a reference shared between the objects would
  // look unmoved and step 10 would not be recorded.
  zorRandom::r = 6;
  MultiChain chains(1, data, &process, parameters);
  EXPECT_TRUE(chains.getReferenceRates().empty());
  EXPECT_EQ(chains.getCollectedRefRatesStep(), 0);
  chains.runChains(50, 50);
  EXPECT_FALSE(chains.checkIfRatesOfChainsConverged(10));
  EXPECT_EQ(chains.getCollectedRefRatesStep(), 10);
  EXPECT_EQ(chains.getReferenceRates(), chains.getAverageRatesAllChains());
  EXPECT_EQ(first.getCollectedRefRatesStep(), 1000);
}

TEST_F(MultiChainTest, EnoughSamplesGateTheStop) {
  // Has to precede inScratch(), which copies the settings. At 25 samples in 250 steps, as in the
  // first test, 50 steps give just the 5 required.
  parameters.minInferenceSamples = 5;
  zorRandom::r = 8;
  MultiChain chains(1, data, &process, inScratch());
  chains.runBurnIn(20);
  EXPECT_FALSE(chains.isEnoughInferenceSteps());
  chains.runInference(50);
  EXPECT_TRUE(chains.isEnoughInferenceSteps());
}

TEST_F(MultiChainTest, NoChainIsRefused) {
  const auto none = [&] { MultiChain chains(0, data, &process, parameters); };
  vantrelTest::expectStop([&] { none(); }, 1, StrEq("\nThe number of chains must be at least 1, but it is 0\n"));
}
