#include "analysis/siteRatePosterior.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/checkpointFile.h"
#include "common/zorRandom.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// Every atom (rate, probability) of a run, kept to compute the exact
// statistics the histogram approximates.
class exactPosterior {
public:
  void add(const Vdouble& rates, const Vdouble& probabilities) {
    for (std::size_t k = 0; k < rates.size(); ++k) m_atoms.emplace_back(rates[k], probabilities[k]);
  }

  double weight() const {
    long double w = 0.0L;
    for (const auto& a : m_atoms) w += a.second;
    return static_cast<double>(w);
  }
  double mean() const {
    long double w = 0.0L, s = 0.0L;
    for (const auto& a : m_atoms) {
      w += a.second;
      s += static_cast<long double>(a.first) * a.second;
    }
    return static_cast<double>(s / w);
  }
  double sd() const {
    const long double m = mean();
    long double w = 0.0L, s = 0.0L;
    for (const auto& a : m_atoms) {
      w += a.second;
      s += (a.first - m) * (a.first - m) * a.second;
    }
    return static_cast<double>(std::sqrt(s / w));
  }
  // The smallest atom at which the cumulative mass reaches q of the weight.
  double quantile(double q) const {
    const auto atoms = sorted();
    const double target = q * weight();
    double cumulative = 0.0;
    for (const auto& a : atoms) {
      cumulative += a.second;
      if (cumulative >= target) return a.first;
    }
    return atoms.back().first;
  }
  // The shortest [atom_i, atom_j] holding at least `mass` of the weight.
  std::pair<double, double> shortestInterval(double mass) const {
    const auto atoms = sorted();
    Vdouble prefix(atoms.size() + 1, 0.0);
    for (std::size_t i = 0; i < atoms.size(); ++i) prefix[i + 1] = prefix[i] + atoms[i].second;
    const double target = mass * prefix.back();
    std::pair<double, double> best{0.0, INFINITY};
    std::size_t j = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      j = std::max(j, i);
      while (j < atoms.size() && prefix[j + 1] - prefix[i] < target) ++j;
      if (j == atoms.size()) break;
      if (atoms[j].first - atoms[i].first < best.second - best.first) best = {atoms[i].first, atoms[j].first};
    }
    return best;
  }
  double massIn(double lower, double upper) const {
    double m = 0.0;
    for (const auto& a : m_atoms)
      if (a.first >= lower && a.first <= upper) m += a.second;
    return m;
  }

private:
  std::vector<std::pair<double, double>> sorted() const {
    auto atoms = m_atoms;
    std::sort(atoms.begin(), atoms.end());
    return atoms;
  }
  std::vector<std::pair<double, double>> m_atoms;
};

double uniform() { return zorRandom::giveUniformFraction(); }

// One sample of a skewed posterior around `centre`: 16 rates spread over a
// factor of about e^3 around it (shifted a little per sample, as the gamma
// categories move with the shape), weights a jittered bell over them.
void skewedSample(double centre, Vdouble& rates, Vdouble& probabilities) {
  const double shift = 0.4 * (uniform() - 0.5);
  double total = 0.0;
  for (int k = 0; k < 16; ++k) {
    const double z = (k - 7.5) / 3.0;
    rates[k] = centre * std::exp(0.6 * z + shift + 0.05 * (uniform() - 0.5));
    probabilities[k] = std::exp(-0.5 * z * z) * (0.5 + uniform());
    total += probabilities[k];
  }
  for (double& p : probabilities) p /= total;
}

// One sample of a posterior symmetric in rate: 16 rates within 30 % of
// `centre`, weights a jittered bell over them.
void symmetricSample(double centre, Vdouble& rates, Vdouble& probabilities) {
  const double shift = 0.02 * (uniform() - 0.5);
  double total = 0.0;
  for (int k = 0; k < 16; ++k) {
    const double z = (k - 7.5) / 3.0;
    rates[k] = centre * (1.0 + 0.12 * z + shift + 0.01 * (uniform() - 0.5));
    probabilities[k] = std::exp(-0.5 * z * z) * (0.5 + uniform());
    total += probabilities[k];
  }
  for (double& p : probabilities) p /= total;
}

void expectWithinOnePercent(double value, double exact, const char* what) {
  EXPECT_LE(std::fabs(value / exact - 1.0), 0.01) << what << ": " << value << " against " << exact;
}

}  // namespace

// Randomised skewed posteriors (fixed seed), shaped as real ones, against the
// exact statistics of all their atoms: moments to rounding, the median and a
// quantile within 1 %. The exact shortest interval of such a posterior has
// ill-conditioned ends (its length is flat at its minimum: jittering the
// atoms' rates by 0.3 % moves the exact lower end by up to 10 %), so here the
// interval is held to what is well defined: it holds at least 95 % of the
// exact mass, and its length is within 2 % of the exact shortest length.
TEST(siteRatePosteriorTest, MatchesExactStatisticsOfRandomMixtures) {
  zorRandom::r = zorRandom::streamSeed(2026, 3);
  for (int site = 0; site < 12; ++site) {
    SCOPED_TRACE(site);
    const double centre = std::pow(10.0, -1.3 + 2.0 * uniform());
    siteRatePosterior posterior;
    exactPosterior exact;
    Vdouble rates(16), probabilities(16);
    for (int sample = 0; sample < 400; ++sample) {
      skewedSample(centre, rates, probabilities);
      posterior.addSample(rates, probabilities);
      exact.add(rates, probabilities);
    }
    EXPECT_EQ(posterior.samples(), 400);
    EXPECT_NEAR(posterior.weight(), exact.weight(), 1e-12 * exact.weight());
    EXPECT_NEAR(posterior.mean(), exact.mean(), 1e-12 * exact.mean());
    EXPECT_NEAR(posterior.sd(), exact.sd(), 1e-10 * exact.sd());
    expectWithinOnePercent(posterior.median(), exact.quantile(0.5), "median");
    expectWithinOnePercent(posterior.quantile(0.1), exact.quantile(0.1), "10 % quantile");
    const auto interval = posterior.highestDensityInterval(0.95);
    const auto exactInterval = exact.shortestInterval(0.95);
    const double exactLength = exactInterval.second - exactInterval.first;
    EXPECT_GE(exact.massIn(interval.lower, interval.upper), 0.95 * exact.weight());
    EXPECT_GE(interval.upper - interval.lower, exactLength);
    EXPECT_LE(interval.upper - interval.lower, 1.02 * exactLength);
  }
}

// Randomised symmetric posteriors, whose shortest interval is well defined:
// its ends within 1 % of the exact ends.
TEST(siteRatePosteriorTest, IntervalEndsOfWellDefinedPosteriors) {
  zorRandom::r = zorRandom::streamSeed(2026, 6);
  for (int site = 0; site < 12; ++site) {
    SCOPED_TRACE(site);
    const double centre = std::pow(10.0, -1.3 + 2.0 * uniform());
    siteRatePosterior posterior;
    exactPosterior exact;
    Vdouble rates(16), probabilities(16);
    for (int sample = 0; sample < 400; ++sample) {
      symmetricSample(centre, rates, probabilities);
      posterior.addSample(rates, probabilities);
      exact.add(rates, probabilities);
    }
    const auto interval = posterior.highestDensityInterval(0.95);
    const auto exactInterval = exact.shortestInterval(0.95);
    expectWithinOnePercent(interval.lower, exactInterval.first, "lower end");
    expectWithinOnePercent(interval.upper, exactInterval.second, "upper end");
    expectWithinOnePercent(posterior.median(), exact.quantile(0.5), "median");
  }
}

// One shape for every sample: the atoms coincide at 12 rates, with random
// probabilities per sample. The mode is the rate holding the most mass, to
// half a bin (0.48 %), as are the median and the quartiles.
TEST(siteRatePosteriorTest, ModeOfCoincidingRatesIsTheHeaviestRate) {
  zorRandom::r = zorRandom::streamSeed(2026, 4);
  const double halfBin = std::pow(10.0, 0.5 / siteRatePosterior::binsPerDecade) - 1.0;
  for (int site = 0; site < 8; ++site) {
    SCOPED_TRACE(site);
    Vdouble rates(12);
    for (int k = 0; k < 12; ++k) rates[k] = std::pow(10.0, -2.5 + 4.0 * (k + uniform()) / 12.0);
    const int favourite = zorRandom::giveUniformIndex(12);
    siteRatePosterior posterior;
    exactPosterior exact;
    Vdouble massPerRate(12, 0.0);
    for (int sample = 0; sample < 200; ++sample) {
      Vdouble probabilities(12);
      double total = 0.0;
      for (int k = 0; k < 12; ++k) total += probabilities[k] = uniform() + (k == favourite ? 0.3 : 0.0);
      for (int k = 0; k < 12; ++k) massPerRate[k] += probabilities[k] /= total;
      posterior.addSample(rates, probabilities);
      exact.add(rates, probabilities);
    }
    const double heaviest = rates[std::max_element(massPerRate.begin(), massPerRate.end()) - massPerRate.begin()];
    EXPECT_LE(std::fabs(posterior.mode() / heaviest - 1.0), halfBin);
    for (const double q : {0.25, 0.5, 0.75})
      EXPECT_LE(std::fabs(posterior.quantile(q) / exact.quantile(q) - 1.0), halfBin) << q;
  }
}

// Mass below the floor (shape 0.05: rates down to 1e-90, and 0) and above the
// ceiling: statistics there are reported as bounds, and intervals end at the
// extreme rates seen, so they still hold their mass.
TEST(siteRatePosteriorTest, MassBeyondTheGridEdges) {
  siteRatePosterior low;
  low.addSample({0.0, 1e-90, 1e-40, 1e-9, 2e-3, 15.5}, {0.3, 0.3, 0.2, 0.16, 0.02, 0.02});
  EXPECT_EQ(low.median(), siteRatePosterior::floorRate);
  EXPECT_EQ(low.mode(), siteRatePosterior::floorRate);
  const auto lowInterval = low.highestDensityInterval(0.95);
  EXPECT_EQ(lowInterval.lower, 0.0);
  EXPECT_EQ(lowInterval.upper, siteRatePosterior::floorRate);
  EXPECT_NEAR(low.highestDensityInterval(0.97).upper, 2e-3, 0.01 * 2e-3);
  EXPECT_NEAR(low.highestDensityInterval(1.0).upper, 15.5, 0.01 * 15.5);
  EXPECT_GE(low.highestDensityInterval(1.0).upper, 15.5);
  EXPECT_DOUBLE_EQ(low.mean(), 2e-3 * 0.02 + 15.5 * 0.02 + 1e-9 * 0.16);

  siteRatePosterior high;
  high.addSample({0.5, 150.0, 400.0}, {0.02, 0.5, 0.48});
  EXPECT_EQ(high.median(), siteRatePosterior::ceilingRate);
  EXPECT_EQ(high.mode(), siteRatePosterior::ceilingRate);
  const auto highInterval = high.highestDensityInterval(0.95);
  EXPECT_EQ(highInterval.lower, siteRatePosterior::ceilingRate);
  EXPECT_EQ(highInterval.upper, 400.0);
  EXPECT_EQ(high.smallestRate(), 0.5);

  // A third of the mass below the floor, spread over decades, does not make
  // the mode: the heaviest grid bin does.
  siteRatePosterior spread;
  spread.addSample({1e-30, 1e-20, 1e-10, 1e-6, 0.5, 0.8}, {0.1, 0.1, 0.1, 0.1, 0.25, 0.35});
  EXPECT_NEAR(spread.mode(), 0.8, 0.005 * 0.8);
  EXPECT_NEAR(spread.median(), 0.5, 0.005 * 0.5);

  // A zero probability neither adds mass nor widens the rates seen.
  siteRatePosterior single;
  single.addSample({1e-20, 2.0}, {0.0, 1.0});
  EXPECT_EQ(single.smallestRate(), 2.0);
  EXPECT_EQ(single.sd(), 0.0);
  const auto point = single.highestDensityInterval();
  EXPECT_LE(point.lower, 2.0);
  EXPECT_GE(point.upper, 2.0);
  EXPECT_LT(point.upper / point.lower, 1.01);

  const siteRatePosterior empty;
  EXPECT_TRUE(std::isnan(empty.mean()));
  EXPECT_TRUE(std::isnan(empty.sd()));
  EXPECT_TRUE(std::isnan(empty.median()));
  EXPECT_TRUE(std::isnan(empty.mode()));
  EXPECT_TRUE(std::isnan(empty.highestDensityInterval().lower));
}

// The class of invariable sites: an atom at rate 0. A constant column with
// most of its mass there has median and mode 0 and an interval from 0; the
// moments include it, and a merge carries it.
TEST(siteRatePosteriorTest, TheZeroRateClassIsAnAtomAtZero) {
  siteRatePosterior constant;
  constant.addSample({0.0, 0.1, 0.6, 1.5}, {0.62, 0.3, 0.06, 0.02});
  siteRatePosterior second;
  second.addSample({0.0, 0.2, 0.9}, {0.5, 0.4, 0.1});
  constant.merge(second);
  EXPECT_DOUBLE_EQ(constant.zeroMass(), 1.12);
  EXPECT_EQ(constant.median(), 0.0);
  EXPECT_EQ(constant.quantile(0.55), 0.0);
  EXPECT_GT(constant.quantile(0.6), 0.0);
  EXPECT_EQ(constant.mode(), 0.0);
  EXPECT_EQ(constant.highestDensityInterval(0.95).lower, 0.0);
  EXPECT_DOUBLE_EQ(constant.mean(), (0.03 + 0.036 + 0.03 + 0.08 + 0.09) / 2.0);

  // Below half of the mass at 0, the mode is the variable classes'.
  siteRatePosterior variable;
  variable.addSample({0.0, 0.8, 2.5}, {0.3, 0.5, 0.2});
  EXPECT_NEAR(variable.mode(), 0.8, 0.005 * 0.8);
  EXPECT_NEAR(variable.median(), 0.8, 0.005 * 0.8);
}

// Two chains merged: the same histogram as one accumulator of all samples
// (to rounding), the same moments, and a merge repeats bit for bit.
TEST(siteRatePosteriorTest, MergesChains) {
  zorRandom::r = zorRandom::streamSeed(2026, 5);
  siteRatePosterior first, second, all;
  exactPosterior exact;
  Vdouble rates(16), probabilities(16);
  for (int sample = 0; sample < 300; ++sample) {
    skewedSample(sample < 150 ? 0.4 : 0.6, rates, probabilities);
    (sample < 150 ? first : second).addSample(rates, probabilities);
    all.addSample(rates, probabilities);
    exact.add(rates, probabilities);
  }
  siteRatePosterior merged = first;
  merged.merge(second);
  siteRatePosterior again = first;
  again.merge(second);
  EXPECT_EQ(merged.binMass(), again.binMass());
  EXPECT_EQ(merged.mean(), again.mean());
  EXPECT_EQ(merged.sd(), again.sd());
  EXPECT_EQ(merged.samples(), 300);
  EXPECT_NEAR(merged.mean(), exact.mean(), 1e-12 * exact.mean());
  EXPECT_NEAR(merged.sd(), exact.sd(), 1e-10 * exact.sd());
  for (int i = 0; i < siteRatePosterior::allBins; ++i)
    EXPECT_NEAR(merged.binMass()[i], all.binMass()[i], 1e-12 * all.weight()) << i;
  EXPECT_EQ(merged.median(), all.median());
  EXPECT_EQ(merged.smallestRate(), all.smallestRate());
  EXPECT_EQ(merged.largestRate(), all.largestRate());
  // An empty accumulator changes nothing.
  siteRatePosterior withEmpty = merged;
  withEmpty.merge(siteRatePosterior());
  EXPECT_EQ(withEmpty.binMass(), merged.binMass());
  EXPECT_EQ(withEmpty.mean(), merged.mean());
  EXPECT_EQ(withEmpty.sd(), merged.sd());
}

TEST(siteRatePosteriorTest, SharedCategoryBinsGiveTheSameAccumulation) {
  const Vdouble rates{1e-30, 0.05, 0.7, 1.9, 6.0};
  const Vdouble probabilities{0.1, 0.2, 0.3, 0.25, 0.15};
  siteRatePosterior direct, shared;
  const siteRatePosterior::categoryBins bins(rates);
  for (int i = 0; i < 3; ++i) {
    direct.addSample(rates, probabilities);
    shared.addSample(bins, probabilities.data());
  }
  EXPECT_EQ(direct.binMass(), shared.binMass());
  EXPECT_EQ(direct.mean(), shared.mean());
  EXPECT_EQ(siteRatePosterior::binOf(0.7), siteRatePosterior::binOf(0.7 * 1.0001));
  EXPECT_EQ(siteRatePosterior::binOf(1.0), 1 + 4 * siteRatePosterior::binsPerDecade);
  // The documented memory per site: the object and its bins.
  EXPECT_EQ(sizeof(siteRatePosterior) + sizeof(double) * direct.binMass().size(), siteRatePosterior::bytesPerSite);
}

TEST(siteRatePosteriorTest, RefusesInvalidSamples) {
  siteRatePosterior posterior;
  vantrelTest::expectStop(
      [&] {
        posterior.addSample({1.0, 2.0}, {0.5});
      },
      1, StrEq("\nsite rate posterior: a sample has 2 rates and 1 probabilities\n"));
  vantrelTest::expectStop(
      [&] {
        posterior.addSample({1.0, -2.0}, {0.5, 0.5});
      },
      1, StrEq("\nsite rate posterior: category rate 2 is not a finite non-negative number\n"));
  vantrelTest::expectStop(
      [&] {
        posterior.addSample({1.0, 2.0}, {std::nan(""), 0.5});
      },
      1, StrEq("\nsite rate posterior: the probability of category 1 is not a finite non-negative number\n"));
}

// A posterior saved halfway and loaded into a fresh one goes on as if never
// stopped (a resumed run); a posterior of the wrong number of bins is
// refused.
TEST(siteRatePosteriorTest, SavedPosteriorContinuesBitForBit) {
  zorRandom::r = zorRandom::streamSeed(2026, 6);
  siteRatePosterior whole, half;
  Vdouble rates(16), probabilities(16);
  for (int sample = 0; sample < 100; ++sample) {
    skewedSample(0.5, rates, probabilities);
    whole.addSample(rates, probabilities);
    half.addSample(rates, probabilities);
  }
  // More than half of all the mass in the zero-rate class (+I), all of it
  // before the stop: the median is 0 after the resume too.
  for (int sample = 0; sample < 250; ++sample)
    for (siteRatePosterior* p : {&whole, &half}) p->addSample({0.0, 0.5, 2.0}, {1.0, 0.0, 0.0});
  checkpointWriter out;
  half.save(out);
  checkpointReader in("P.ckp", out.fileBytes());
  siteRatePosterior resumed;
  resumed.load(in);
  in.expectEnd();
  for (int sample = 0; sample < 100; ++sample) {
    skewedSample(0.7, rates, probabilities);
    whole.addSample(rates, probabilities);
    resumed.addSample(rates, probabilities);
  }
  EXPECT_EQ(resumed.binMass(), whole.binMass());
  EXPECT_EQ(resumed.samples(), whole.samples());
  EXPECT_EQ(resumed.weight(), whole.weight());
  EXPECT_EQ(resumed.mean(), whole.mean());
  EXPECT_EQ(resumed.sd(), whole.sd());
  EXPECT_EQ(resumed.smallestRate(), whole.smallestRate());
  EXPECT_EQ(resumed.largestRate(), whole.largestRate());
  EXPECT_EQ(resumed.zeroMass(), whole.zeroMass());
  EXPECT_EQ(resumed.median(), whole.median());

  checkpointWriter wrong;
  wrong.putDoubles({1.0, 2.0});
  checkpointReader bad("P.ckp", wrong.fileBytes());
  vantrelTest::expectStop([&] { siteRatePosterior().load(bad); }, 1,
                          "\nP.ckp: is not a complete checkpoint (a site posterior has 2 bins, not 1442)\n");
}
