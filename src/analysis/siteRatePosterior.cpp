/*
 * Accumulates weighted rates of one site into a logarithmic histogram and running moments, and
 * reads summaries from them. Each sample's rates are turned into bin indices, then addSample()
 * adds the probabilities to the bins and folds the sample's moments into the totals; merge() does
 * the same with another accumulator. Mean and standard deviation come from the moments, while
 * quantiles, mode and the shortest interval come from the bins, so these are limited to the grid's
 * resolution. The lowest and highest bins are open-ended and take their outer edges from the
 * extreme rates seen.
 */
#include "analysis/siteRatePosterior.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/checkpointFile.h"
#include "common/errorMsg.h"

namespace {

constexpr double notAvailable = std::numeric_limits<double>::quiet_NaN();

// The rate at grid position `steps` bins above the floor.
double gridRate(double steps) {
  // Position 960 is 960/240 = 4 decades above the floor, which is rate 1.
  return std::pow(10.0, static_cast<double>(siteRatePosterior::floorDecade) +
                            steps / static_cast<double>(siteRatePosterior::binsPerDecade));
}

}  // namespace

int siteRatePosterior::binOf(double rate) {
  if (rate < floorRate) return 0;
  if (rate >= ceilingRate) return allBins - 1;
  const double steps = (std::log10(rate) - static_cast<double>(floorDecade)) * static_cast<double>(binsPerDecade);
  const int k = static_cast<int>(std::floor(steps));
  // The clamp keeps a rate just inside the grid's ends in a grid bin if the logarithm rounds
  // across the edge. Rate 1 gives 4 x 240 = 960 steps and so bin 961, as bin 0 is the underflow.
  return 1 + std::clamp(k, 0, gridBins - 1);
}

siteRatePosterior::categoryBins::categoryBins(const Vdouble& rates) : m_rates(rates), m_bins(rates.size()) {
  for (std::size_t k = 0; k < rates.size(); ++k) {
    // Written as a negated condition so that NaN, which fails every comparison, is rejected too.
    if (!(rates[k] >= 0.0 && std::isfinite(rates[k])))
      errorMsg::reportError("site rate posterior: category rate " + std::to_string(k + 1) +
                            " is not a finite non-negative number");
    m_bins[k] = binOf(rates[k]);
  }
}

siteRatePosterior::siteRatePosterior()
    : m_mass(allBins, 0.0),
      m_smallestRate(std::numeric_limits<double>::infinity()),
      m_largestRate(-std::numeric_limits<double>::infinity()) {}

void siteRatePosterior::addSample(const Vdouble& rates, const Vdouble& probabilities) {
  if (rates.size() != probabilities.size())
    errorMsg::reportError("site rate posterior: a sample has " + std::to_string(rates.size()) + " rates and " +
                          std::to_string(probabilities.size()) + " probabilities");
  addSample(categoryBins(rates), probabilities.data());
}

void siteRatePosterior::addSample(const categoryBins& bins, const double* probabilities) {
  const int count = bins.categories();
  const Vdouble& rates = bins.rates();
  const std::vector<int>& index = bins.bins();
  double sampleWeight = 0.0;
  double sampleRateSum = 0.0;
  for (int k = 0; k < count; ++k) {
    const double p = probabilities[k];
    if (!(p >= 0.0 && std::isfinite(p)))
      errorMsg::reportError("site rate posterior: the probability of category " + std::to_string(k + 1) +
                            " is not a finite non-negative number");
    m_mass[index[k]] += p;
    if (rates[k] == 0.0) m_zeroMass += p;
    sampleWeight += p;
    sampleRateSum += p * rates[k];
    // A category with probability 0 leaves the extremes alone, since they serve as interval ends.
    if (p > 0.0) {
      m_smallestRate = std::min(m_smallestRate, rates[k]);
      m_largestRate = std::max(m_largestRate, rates[k]);
    }
  }
  ++m_samples;
  // A sample without weight is counted but has no mean; going on would divide 0 by 0.
  if (sampleWeight == 0.0) return;
  const double sampleMean = sampleRateSum / sampleWeight;
  double sampleDeviations = 0.0;
  for (int k = 0; k < count; ++k) {
    const double d = rates[k] - sampleMean;
    sampleDeviations += probabilities[k] * d * d;
  }
  const double total = m_weight + sampleWeight;
  const double delta = sampleMean - m_mean;
  m_mean += delta * (sampleWeight / total);
  // Needs the weight from before this sample, so m_weight is replaced last. Weight 1 at mean 1
  // joined by weight 1 at mean 3 gives delta = 2, mean 2 and squared deviations 4 x 1/2 = 2, hence
  // a standard deviation of 1.
  m_squaredDeviations += sampleDeviations + delta * delta * (m_weight * sampleWeight / total);
  m_weight = total;
}

void siteRatePosterior::merge(const siteRatePosterior& other) {
  for (int i = 0; i < allBins; ++i) m_mass[i] += other.m_mass[i];
  m_zeroMass += other.m_zeroMass;
  m_smallestRate = std::min(m_smallestRate, other.m_smallestRate);
  m_largestRate = std::max(m_largestRate, other.m_largestRate);
  m_samples += other.m_samples;
  // Avoids 0/0 when both sides are empty. If only this one is empty, delta is scaled by 1 and the
  // other's mean is taken over.
  if (other.m_weight == 0.0) return;
  const double total = m_weight + other.m_weight;
  const double delta = other.m_mean - m_mean;
  m_mean += delta * (other.m_weight / total);
  m_squaredDeviations += other.m_squaredDeviations + delta * delta * (m_weight * other.m_weight / total);
  m_weight = total;
}

double siteRatePosterior::mean() const { return m_weight > 0.0 ? m_mean : notAvailable; }

double siteRatePosterior::sd() const {
  return m_weight > 0.0 ? std::sqrt(m_squaredDeviations / m_weight) : notAvailable;
}

double siteRatePosterior::binLower(int index) const {
  if (index == 0) return m_smallestRate;
  if (index == allBins - 1) return ceilingRate;
  return gridRate(static_cast<double>(index - 1));
}

double siteRatePosterior::binUpper(int index) const {
  if (index == 0) return floorRate;
  if (index == allBins - 1) return m_largestRate;
  return gridRate(static_cast<double>(index));
}

double siteRatePosterior::binCentre(int index) const {
  if (index == 0) return floorRate;
  if (index == allBins - 1) return ceilingRate;
  return gridRate(static_cast<double>(index - 1) + 0.5);
}

double siteRatePosterior::histogramWeight() const {
  double total = 0.0;
  // Adds the bins in the same order as the running sum in quantile(), so that at q = 1 that sum
  // reaches the target exactly.
  for (const double mass : m_mass) total += mass;
  return total;
}

double siteRatePosterior::quantile(double q) const {
  const double total = histogramWeight();
  if (!(total > 0.0) || !(q >= 0.0 && q <= 1.0)) return notAvailable;
  const double target = q * total;
  // Rate 0 is the smallest possible atom, so its mass comes first in the cumulative order, ahead
  // of the rest of the underflow bin.
  if (m_zeroMass > 0.0 && target <= m_zeroMass) return 0.0;
  double cumulative = 0.0;
  int last = 0;
  for (int i = 0; i < allBins; ++i) {
    // Without this skip, q = 0 would stop at the underflow bin even when it is empty.
    if (m_mass[i] == 0.0) continue;
    cumulative += m_mass[i];
    last = i;
    if (cumulative >= target) return binCentre(i);
  }
  return binCentre(last);
}

double siteRatePosterior::mode() const {
  const double total = histogramWeight();
  if (!(total > 0.0)) return notAvailable;
  // The underflow and overflow bins span many bins' worth of rates, so their
  // mass is no density to compare with a grid bin's; nor is the atom at 0.
  if (m_zeroMass > 0.5 * total) return 0.0;
  if (m_mass[0] > 0.5 * total) return floorRate;
  if (m_mass[allBins - 1] > 0.5 * total) return ceilingRate;
  const auto first = m_mass.begin() + 1;
  // max_element returns the first maximum, which is what makes the lowest bin win a tie.
  const int best = 1 + static_cast<int>(std::max_element(first, first + gridBins) - first);
  // With an empty grid and neither outer bin above half, the two are level up to rounding; an
  // exact tie gives floorRate.
  if (m_mass[best] == 0.0) return m_mass[0] >= m_mass[allBins - 1] ? floorRate : ceilingRate;
  return binCentre(best);
}

double siteRatePosterior::rateAt(int index, double fraction) const {
  // The outer bins have no known spread inside, so any part of one counts as the whole of it.
  if (index == 0 || index == allBins - 1) return fraction > 0.0 ? binUpper(index) : binLower(index);
  return gridRate(static_cast<double>(index - 1) + fraction);
}

siteRatePosterior::interval siteRatePosterior::highestDensityInterval(double mass) const {
  const double total = histogramWeight();
  if (!(total > 0.0) || !(mass > 0.0 && mass <= 1.0)) return {notAvailable, notAvailable};
  // prefix[i] = mass of bins 0 .. i-1.
  Vdouble prefix(allBins + 1, 0.0);
  for (int i = 0; i < allBins; ++i) prefix[i + 1] = prefix[i] + m_mass[i];
  const double target = mass * prefix[allBins];
  int bestStart = -1;
  int bestLast = -1;
  double bestLength = std::numeric_limits<double>::infinity();
  int last = 0;
  for (int start = 0; start < allBins && last < allBins; ++start) {
    if (m_mass[start] == 0.0) continue;
    const bool inGrid = start > 0 && start < allBins - 1;
    const int steps = inGrid ? startSteps : 1;
    for (int step = 0; step < steps; ++step) {
      const double fraction = static_cast<double>(step) / static_cast<double>(steps);
      // Cumulative mass at which an interval from this start is full. With 2 below the bin, 4 in
      // it, a target of 95 and step 8 of 16, this is 2 + 2 + 95 = 99.
      const double needed = prefix[start] + fraction * m_mass[start] + target;
      // needed only grows from one start to the next, so last never has to move back and a single
      // pass over the bins is enough.
      last = std::max(last, start);
      while (last < allBins && prefix[last + 1] < needed) ++last;
      // Too little mass lies above this start, and later starts have even less, so the outer loop
      // ends as well.
      if (last == allBins) break;
      // The cumulative mass reaches `needed` inside bin `last`, which has mass.
      const double within = std::clamp((needed - prefix[last]) / m_mass[last], 0.0, 1.0);
      const double length = rateAt(last, within) - rateAt(start, fraction);
      // The strict comparison keeps the lowest start among equal lengths.
      if (length < bestLength) {
        bestLength = length;
        bestStart = start;
        bestLast = last;
      }
    }
  }
  if (bestStart < 0) return {notAvailable, notAvailable};
  // Widening to whole bins makes up for the assumed even spread within a bin: the atoms counted
  // may sit anywhere in the two end bins.
  return {binLower(bestStart), binUpper(bestLast)};
}

void siteRatePosterior::save(checkpointWriter& out) const {
  out.putDoubles(m_mass);
  out.putDouble(m_weight);
  out.putDouble(m_mean);
  out.putDouble(m_squaredDeviations);
  out.putDouble(m_smallestRate);
  out.putDouble(m_largestRate);
  out.putInt(m_samples);
  out.putDouble(m_zeroMass);
}

void siteRatePosterior::load(checkpointReader& in) {
  Vdouble mass = in.getDoubles();
  // addSample() and merge() index the bins without checks, so a vector of another length must not
  // get in.
  if (mass.size() != static_cast<std::size_t>(allBins))
    in.damaged("a site posterior has " + std::to_string(mass.size()) + " bins, not " + std::to_string(allBins));
  m_mass = std::move(mass);
  m_weight = in.getDouble();
  m_mean = in.getDouble();
  m_squaredDeviations = in.getDouble();
  m_smallestRate = in.getDouble();
  m_largestRate = in.getDouble();
  m_samples = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "the samples of a site posterior"));
  // The zero-rate class's mass, part of the underflow bin's.
  const double zero = in.getDouble();
  // The zero mass and the lowest bin are summed separately and can round apart, hence the small
  // tolerance; the negated form also catches NaN.
  if (!(zero >= 0.0 && zero <= m_mass.front() * (1.0 + 1e-9))) in.damaged("a site posterior's zero-rate mass exceeds its lowest bin");
  m_zeroMass = zero;
}
