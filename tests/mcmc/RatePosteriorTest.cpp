/*
 * Checks the sampler's rate bookkeeping at three levels: one posterior over gamma rate categories,
 * the running mixture of many such posteriors, and the acceptance counters. Posteriors are built
 * by a shared helper and fed one by one into the mixture, whose weight, sums, mean and deviation
 * are compared with values worked out by hand or summed independently. Exact comparisons are used
 * where the order of the floating-point operations is part of what is tested, tolerances
 * elsewhere.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mcmc/Counters.h"
#include "mcmc/DrateDiscrete.h"
#include "mcmc/MRateDiscrete.h"
#include "models/gammaDistribution.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

DrateDiscrete posterior(const Vdouble& probs, const gammaDistribution& g) {
  DrateDiscrete d;
  d.setProb(probs, &g);
  return d;
}

}  // namespace

TEST(DrateDiscreteTest, SetProbTakesTheCategoryRatesAndExpectationIsTheMean) {
  const gammaDistribution g(0.5, 4);
  const DrateDiscrete d = posterior({0.1, 0.2, 0.3, 0.4}, g);
  // Asserted rather than expected, so a wrong size ends the test before the loop indexes four
  // entries.
  ASSERT_EQ(d.size(), 4);
  double expected = 0.0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.getRateProbs()[static_cast<std::size_t>(i)].rate, g.rates(i));
    // 0.1 * (i + 1) rebuilds the probabilities 0.1 to 0.4 only up to rounding, hence the tolerance
    // below.
    expected += g.rates(i) * (0.1 * (i + 1));
  }
  EXPECT_NEAR(d.getExpectation(), expected, 1e-15);

  DrateDiscrete scaled = d;
  scaled.scale(2.0);
  EXPECT_NEAR(scaled.getExpectation(), 2.0 * d.getExpectation(), 1e-15);
  // Scaling multiplies the rates and leaves the probabilities alone.
  EXPECT_EQ(scaled.getRateProbs()[2].prob, 0.3);
}

TEST(DrateDiscreteTest, ResizesToTheDistribution) {
  DrateDiscrete d = posterior({0.25, 0.25, 0.25, 0.25}, gammaDistribution(1.0, 4));
  // Both distributions are temporaries that are gone once their statement ends, so the size read
  // next must not depend on them.
  d.setProb({0.5, 0.5}, std::make_unique<gammaDistribution>(1.0, 2).get());
  EXPECT_EQ(d.size(), 2);
}

TEST(DrateDiscreteTest, ChecksSizeAndTotal) {
  const gammaDistribution g(1.0, 4);
  // The three values sum to 1, so only the size can be at fault.
  const auto wrongSize = [&g] { posterior(Vdouble{0.3, 0.3, 0.4}, g); };
  vantrelTest::expectStop(
      [&] { wrongSize(); }, 1,
      StrEq("\nprobVec is not same size as the number of discrete categories in DrateDiscrete::setProb()\n"));
  // 1 + 1e-7 passes the 2^-23 tolerance; 1 + 2e-7 does not.
  const DrateDiscrete nearlyOne = posterior(Vdouble{0.25, 0.25, 0.25, 0.25 + 1e-7}, g);
  EXPECT_GT(nearlyOne.getExpectation(), 0.0);
  // The total is checked when the expectation is taken, not when the probabilities are set, so the
  // call is needed to reach the stop.
  const auto tooMuch = [&g] { posterior(Vdouble{0.25, 0.25, 0.25, 0.25 + 2e-7}, g).getExpectation(); };
  vantrelTest::expectStop([&] { tooMuch(); }, 1,
                          StrEq("\ntotal probability != 1.0 in function DrateDiscrete::getExpectation()\n"));
}

TEST(MRateDiscreteTest, MergesSamplesInOrder) {
  // Samples that put all their mass on one rate: 1, then 3.
  const gammaDistribution one(1.0, 1);  // one category of rate 1
  DrateDiscrete first = posterior({1.0}, one);
  DrateDiscrete second = posterior({1.0}, one);
  second.scale(3.0);
  MRateDiscrete m;
  EXPECT_EQ(m.getWeight(), 0);
  m.addDRate(&first);
  m.addDRate(&second);
  EXPECT_EQ(m.getWeight(), 2);
  EXPECT_EQ(m.getExpectation(), 2.0);
  // Running sums of the entries (1, 1) and (3, 1).
  EXPECT_EQ(m.getSumProb(), 2.0);
  EXPECT_EQ(m.getSumRateProb(), 4.0);
  EXPECT_EQ(m.getSumRate2Prob(), 10.0);
  // The mixture of rates 1 and 3 with equal weight has standard deviation 1.
  EXPECT_DOUBLE_EQ(m.getStd(), 1.0);

  MRateDiscrete other;
  other.addDRate(&second);
  // Adds one sample of rate 3: the sums go from 2, 4, 10 to 3, 4 + 3 = 7 and 10 + 9 = 19, and the
  // mean becomes 7 / 3.
  m.addMetaRate(&other, false);
  EXPECT_EQ(m.getWeight(), 3);
  EXPECT_DOUBLE_EQ(m.getExpectation(), 7.0 / 3.0);
  EXPECT_EQ(m.getSumProb(), 3.0);
  EXPECT_EQ(m.getSumRateProb(), 7.0);
  EXPECT_EQ(m.getSumRate2Prob(), 19.0);
}

TEST(MRateDiscreteTest, RunningSumsGiveTheBitsOfTheEntryList) {
  // Many samples of varied shapes: the standard deviation from the running
  // sums equals, bit for bit, the one summed over the list of all entries.
  std::vector<RateProb> entries;
  MRateDiscrete m;
  double expectation = 0.0;
  for (int sample = 0; sample < 500; ++sample) {
    const gammaDistribution g(0.2 + 0.01 * sample, 16);
    Vdouble probs(16);
    double total = 0.0;
    // 1 + sin is never negative, and the sample number shifts the phase so that the shapes differ.
    for (int j = 0; j < 16; ++j) total += probs[static_cast<std::size_t>(j)] = 1.0 + std::sin(sample * 0.37 + j);
    for (double& p : probs) p /= total;
    const DrateDiscrete d = posterior(probs, g);
    m.addDRate(&d);
    // Entries are kept in the order the samples were added, because floating-point sums depend on
    // order and the comparison is exact.
    entries.insert(entries.end(), d.getRateProbs().begin(), d.getRateProbs().end());
    // Running mean: the old mean counts for the `sample` earlier posteriors, the new one once.
    expectation = (sample * expectation + d.getExpectation()) / (sample + 1.0);
  }
  double s1 = 0.0, s2 = 0.0;
  for (const RateProb& rp : entries) {
    s1 += rp.rate * rp.prob;
    s2 += rp.rate * rp.rate * rp.prob;
  }
  const double w = 500.0;
  EXPECT_EQ(m.getStd(), std::sqrt(s2 / w - (s1 / w) * (s1 / w)));
  EXPECT_EQ(m.getExpectation(), expectation);
}

TEST(MRateDiscreteTest, SpreadWithinAndBetweenSamples) {
  const gammaDistribution g(0.8, 4);
  const DrateDiscrete a = posterior({0.1, 0.2, 0.3, 0.4}, g);
  // Mirrors the first sample, so each category averages to 0.25, as in (0.1 + 0.4) / 2.
  const DrateDiscrete b = posterior({0.4, 0.3, 0.2, 0.1}, g);
  MRateDiscrete m;
  m.addDRate(&a);
  m.addDRate(&b);
  double s1 = 0.0, s2 = 0.0;
  // The mixture of the two samples puts 0.25 on every category.
  for (int i = 0; i < 4; ++i) {
    s1 += g.rates(i) * 0.25;
    s2 += g.rates(i) * g.rates(i) * 0.25;
  }
  EXPECT_NEAR(m.getStd(), std::sqrt(s2 - s1 * s1), 1e-12);
}

TEST(MRateDiscreteTest, Refusals) {
  const auto flagTrue = [] {
    MRateDiscrete m, other;
    m.addMetaRate(&other, true);
  };
  vantrelTest::expectStop(
      [&] { flagTrue(); }, 1,
      StrEq("\nMRateDiscrete::addMetaRate() supports only merging without the flag (flag = false)\n"));
}

TEST(CountersTest, RatesOverAllAndRecentProposals) {
  Counters c;
  // With no proposals yet the rate is NaN, not zero.
  EXPECT_TRUE(std::isnan(c.getTotalAccRate()));
  c.update(true);
  c.update(false);
  EXPECT_EQ(c.getTotalAccRate(), 0.5);
  EXPECT_EQ(c.getLastAccRate(), 0.5);
  // Clears the recent counts only: the overall rate stays 1 of 2, and the next update makes three
  // proposals in total.
  c.zeroCounters();
  EXPECT_TRUE(std::isnan(c.getLastAccRate()));
  EXPECT_EQ(c.getTotalAccRate(), 0.5);
  c.update(true);
  EXPECT_EQ(c.getLastAccRate(), 1.0);
  EXPECT_EQ(c.getTotalProposals(), 3);
  c.resetCounters();
  EXPECT_EQ(c.getTotalProposals(), 0);
  EXPECT_EQ(c.getRecentAcceptances(), 0);
}
