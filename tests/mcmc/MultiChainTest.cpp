#include "mcmc/MultiChain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "common/zorRandom.h"
#include "mcmcFixtures.h"
#include "testSupport.h"

using ::testing::ExitedWithCode;
using ::testing::StrEq;
using namespace mcmcFixtures;

namespace {

class MultiChainTest : public ::testing::Test {
protected:
  // The chains' progress dots go to a buffer instead of the test log.
  void SetUp() override { _savedCout = std::cout.rdbuf(_progress.rdbuf()); }
  void TearDown() override { std::cout.rdbuf(_savedCout); }
  std::ostringstream _progress;
  std::streambuf* _savedCout = nullptr;
  vantrelTest::ScratchDir scratch{true};
  const stochasticProcess process = nucleotideProcess();
  const sequenceContainer1G data = ratesAlignment();
  RunParameters parameters = quickParameters();
};

using MultiChainDeathTest = MultiChainTest;

}  // namespace

TEST(MultiChainNamesTest, ChainFileNames) {
  EXPECT_EQ(MultiChain::getChainsFileNames(3, "out//"),
            (std::vector<std::string>{"out//chain0", "out//chain1", "out//chain2"}));
}

TEST_F(MultiChainTest, BlocksAndAverages) {
  zorRandom::r = 2;
  MultiChain chains(2, data, &process, scratch.path().string() + "/", parameters);
  EXPECT_EQ(chains.computeHowManyInferenceStepsToDo(0, 250), 100);
  EXPECT_EQ(chains.computeHowManyInferenceStepsToDo(200, 250), 50);
  chains.runChains(100, 250);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(chains.getChain(i).getSampleCount(), 25);
  EXPECT_TRUE(std::filesystem::exists(scratch.file("chain1_res.txt")));

  const Vdouble a = chains.getChain(0).getRates();
  const Vdouble b = chains.getChain(1).getRates();
  const Vdouble average = chains.getAverageRatesAllChains();
  ASSERT_EQ(average.size(), a.size());
  for (std::size_t j = 0; j < a.size(); ++j) EXPECT_EQ(average[j], (a[j] + b[j]) / 2.0);
  EXPECT_EQ(chains.getAverageAlphaOverAllChains(),
            (chains.getChain(0).getAverageAlpha() + chains.getChain(1).getAverageAlpha()) / 2.0);
  EXPECT_NE(a, b);  // the chains are independent
}

TEST_F(MultiChainTest, OneChainAveragesAreItsOwnAndCorrelationPasses) {
  zorRandom::r = 3;
  MultiChain chains(1, data, &process, scratch.path().string() + "/", parameters);
  chains.runChains(50, 50);
  EXPECT_EQ(chains.getAverageRatesAllChains(), chains.getChain(0).getRates());
  EXPECT_TRUE(chains.correlationTest());
}

TEST_F(MultiChainTest, ConvergenceNeedsTheRatesToStayForConvergenceSteps) {
  zorRandom::r = 6;
  MultiChain chains(1, data, &process, scratch.path().string() + "/", parameters);
  chains.runChains(50, 50);
  // Whatever reference the process holds, a test on moved rates takes a new
  // one; the same rates then pass only convergenceSteps steps later.
  chains.checkIfRatesOfChainsConverged(1000);
  const bool movedAgain = chains.checkIfRatesOfChainsConverged(1000);
  EXPECT_FALSE(movedAgain);
  EXPECT_EQ(MultiChain::getReferenceRates(), chains.getAverageRatesAllChains());
  const int reference = MultiChain::getCollectedRefRatesStep();
  EXPECT_EQ(reference, 1000);
  EXPECT_FALSE(chains.checkIfRatesOfChainsConverged(reference + 299));
  EXPECT_TRUE(chains.checkIfRatesOfChainsConverged(reference + 300));
}

TEST_F(MultiChainDeathTest, FirstTestInTheProcessTakesTheReference) {
  const auto firstCall = [&] {
    MultiChain chains(1, data, &process, "", parameters);
    const bool converged = chains.checkIfRatesOfChainsConverged(10);
    const bool taken = MultiChain::getCollectedRefRatesStep() == 10 &&
                       MultiChain::getReferenceRates() == chains.getAverageRatesAllChains();
    std::exit(!converged && taken ? 0 : 2);
  };
  EXPECT_EXIT(vantrelTest::asProgram([&] { firstCall(); }), ExitedWithCode(0), "");
}

TEST_F(MultiChainTest, EnoughSamplesGateTheStop) {
  parameters.minInferenceSamples = 5;
  zorRandom::r = 8;
  MultiChain chains(1, data, &process, scratch.path().string() + "/", parameters);
  chains.runBurnIn(20);
  EXPECT_FALSE(chains.isEnoughInferenceSteps());
  chains.runInference(50);
  EXPECT_TRUE(chains.isEnoughInferenceSteps());
}

TEST_F(MultiChainDeathTest, NoChainIsRefused) {
  const auto none = [&] { MultiChain chains(0, data, &process, "", parameters); };
  EXPECT_EXIT(vantrelTest::asProgram([&] { none(); }), ExitedWithCode(1),
              StrEq("\nThe number of chains must be at least 1, but it is 0\n"));
}
