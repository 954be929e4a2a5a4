/*
 * Computes empirical-Bayes rates per position in two stages. findRates, with the shape given or
 * first estimated by bestAlphaFixedTree, installs a gamma prior; computeKorlin then turns the
 * likelihoods at the category rates into posterior means, deviations and probabilities, and
 * calcStat reads those probabilities for the most probable rate and the interval. The stages share
 * the member vectors, so their order matters: calcStat needs both the prior and stored posteriors,
 * and printRates needs the results of both stages.
 */
#include "estimators/PosteriorKorlin.h"

#include <cassert>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "estimators/bestAlpha.h"
#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"

namespace {

// The rate used in place of a category rate of exactly 0.
constexpr double zeroRate = 1e-6;

// The shape search of the shape-estimating findRates.
constexpr double startingAlpha = 0.01;
constexpr double upperBoundOnAlpha = 15.0;
constexpr double alphaTolerance = 0.01;

// Quantiles of the posterior that bound the interval.
constexpr double lowQuantile = 0.25;
constexpr double highQuantile = 0.75;

void requireCategories(int categories) {
  if (categories < 1) {
    std::ostringstream message;
    message << "Empirical Bayes rates: the number of rate categories must be 1 or more, it is " << categories;
    errorMsg::reportError(message.str());
  }
}

void requireShape(double alpha) {
  // The negated test also refuses NaN, which alpha <= 0.0 would let through.
  if (!(alpha > 0.0)) {
    std::ostringstream message;
    message << "Empirical Bayes rates: the gamma shape parameter must be positive, it is " << alpha;
    errorMsg::reportError(message.str());
  }
}

// Used for the likelihoods and for the moments alike, so that each sum weights the same rate its
// likelihood was computed with.
double nonZeroRate(double rate) { return rate == 0.0 ? zeroRate : rate; }

}  // namespace

// A null sink becomes the silent one here, so the other methods use progress without testing it.
PosteriorKorlin::PosteriorKorlin(const dendrix_v1_0_0::tree& t, const alphabet* alph, const sequenceContainer1G& sc,
                                 const stochasticProcess* sp, progressSink* progressTo)
    : seqAlphabet(alph),
      evalTree(t),
      sequenceData(sc),
      process(sp),
      progress(progressTo != nullptr ? progressTo : &silentProgress()) {}

// The prior is owned, so it is cloned when there is one; the alphabet, process and sink remain
// shared with the other object.
PosteriorKorlin::PosteriorKorlin(const PosteriorKorlin& other)
    : seqAlphabet(other.seqAlphabet),
      evalTree(other.evalTree),
      sequenceData(other.sequenceData),
      process(other.process),
      progress(other.progress),
      priorDistribution(other.priorDistribution ? other.priorDistribution->clone() : nullptr),
      rates(other.rates),
      maxRates(other.maxRates),
      stdRates(other.stdRates),
      posteriorProbs(other.posteriorProbs),
      qqLow(other.qqLow),
      qqHigh(other.qqHigh) {}

PosteriorKorlin& PosteriorKorlin::operator=(const PosteriorKorlin& other) {
  if (this != &other) {
    // Copying before moving means that an exception during the copy leaves this object as it was.
    PosteriorKorlin copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Vdouble PosteriorKorlin::findRates(bool scaleToMeanOne, int categories, bool flag) {
  requireCategories(categories);
  const gammaDistribution startDistribution(startingAlpha, categories);
  // The search changes the shape held by this local process, so the caller's process keeps its own
  // distribution. startingAlpha only serves to build it: the search sets a shape before each
  // evaluation, the first being 0.3 * 15 = 4.5. A single category passes the check above but is
  // refused by C_evalAlpha.
  stochasticProcess work(&startDistribution, process->getPijAccelerator());
  progress->progress("finding alpha...\n");
  progress->flush();
  const bestAlphaFixedTree best(evalTree, sequenceData, work, nullptr, upperBoundOnAlpha, alphaTolerance);
  std::ostringstream found;
  found << "alpha is: " << best.getBestAlpha();
  progress->progress(found.str());
  return findRates(scaleToMeanOne, best.getBestAlpha(), categories, flag);
}

Vdouble PosteriorKorlin::findRates(bool scaleToMeanOne, double alpha, int categories, bool /*flag*/) {
  // Dropped before the checks, so a refused call does not leave the prior of an earlier one in
  // place.
  priorDistribution.reset();
  requireShape(alpha);
  requireCategories(categories);
  priorDistribution = std::make_unique<gammaDistribution>(alpha, categories);
  computeKorlin(categories, true);
  double factor = 0.0;
  if (scaleToMeanOne) {
    // scaleVec changes rates in place and gives back the multiplier. A standard deviation scales
    // by the same multiplier as its mean, and calcStat applies it to the remaining statistics.
    factor = VantrelUtils::scaleVec(rates, 1.0);
    for (double& s : stdRates) s *= factor;
  }
  // A factor still at 0 tells calcStat that no scaling took place.
  calcStat(categories, factor);
  return rates;
}

void PosteriorKorlin::computeKorlin(int /*categories*/, bool storePosteriors) {
  if (!priorDistribution) errorMsg::reportError("no prior distribution in PosteriorKorlin::computeKorlin");
  const distribution* prior = priorDistribution.get();
  const int k = prior->categories();
  clearDS(storePosteriors);
  const int length = sequenceData.seqLen();
  if (storePosteriors) {
    posteriorProbs.assign(static_cast<std::size_t>(length), Vdouble(static_cast<std::size_t>(k), 0.0));
  }
  // Every position's likelihood at every category rate in one pass (values
  // of computeLVec; a power of two common to a position cancels below).
  Vdouble categoryRates;
  for (int j = 0; j < k; ++j) categoryRates.push_back(nonZeroRate(prior->rates(j)));
  VVdouble allL;
  likelihoodEngine engine(sequenceData);
  engine.positionLikelihoods(evalTree, *process, categoryRates, allL);
  for (int i = 0; i < length; ++i) {
    const std::size_t pos = static_cast<std::size_t>(i);
    const Vdouble& L = allL[pos];
    double sum = 0.0;
    double meanSum = 0.0;
    double squareSum = 0.0;
    for (int j = 0; j < k; ++j) {
      const std::size_t cat = static_cast<std::size_t>(j);
      const double r = nonZeroRate(prior->rates(j));
      // With rates 0.5 and 1.5, probabilities 0.5 each and likelihoods 0.2 and 0.6, d is 0.1 and
      // 0.3. Then sum = 0.4, meanSum = 0.5 and squareSum = 0.7, which give a mean of 1.25, a
      // variance of 1.75 - 1.5625 = 0.1875 and posteriors 0.25 and 0.75.
      const double d = L[cat] * prior->ratesProb(j);
      if (storePosteriors) posteriorProbs[pos][cat] = d;
      sum += d;
      meanSum += r * d;
      squareSum += r * r * d;
    }
    const double mean = meanSum / sum;
    const double sd = std::sqrt(squareSum / sum - mean * mean);
    if (storePosteriors) {
      // The stored products become probabilities only now, because sum is not known until the last
      // category.
      for (double& p : posteriorProbs[pos]) p /= sum;
    }
    rates[pos] = mean;
    stdRates[pos] = sd;
    if (i % 100 == 0) {
      progress->progress("bayesian position " + std::to_string(i) + "\n");
      progress->flush();
    } else {
      progress->progress(".");
    }
  }
}

void PosteriorKorlin::computeLVec(int pos, int fromCategory, int toCategory, const distribution* dist,
                                  Vdouble& L) const {
  if (dist->categories() < toCategory) {
    errorMsg::reportError(" tocategory exceed possible number in distribution");
  }
  if (static_cast<int>(L.size()) < toCategory) L.resize(static_cast<std::size_t>(toCategory), 0.0);
  // fromCategory counts from 1 while c counts from 0: a call with 2 and 4 fills L[1] to L[3] and
  // leaves L[0] alone.
  for (int c = fromCategory - 1; c < toCategory; ++c) {
    const double rate = nonZeroRate(dist->rates(c));
    L[static_cast<std::size_t>(c)] = likelihoodComputation::getLofPos(pos, evalTree, sequenceData, *process, rate);
  }
}

void PosteriorKorlin::calcStat(int /*categories*/, double factor) {
  if (posteriorProbs.empty()) {
    errorMsg::reportError("rate distribution is empty in function PosteriorKorlin::calcStat()");
  }
  assert(priorDistribution);
  const distribution* prior = priorDistribution.get();
  const std::size_t positions = posteriorProbs.size();
  maxRates.assign(positions, 0.0);
  qqLow.assign(positions, 0.0);
  qqHigh.assign(positions, 0.0);
  // With category rates 0.1, 0.8 and 2.0 and posteriors 0.2, 0.5 and 0.3, the cumulative sums are
  // 0.2, 0.7 and 1.0. The largest posterior gives 0.8, the low bound is 0.1 (the rate before the
  // category that passes 0.25) and the high bound is 2.0.
  for (std::size_t i = 0; i < positions; ++i) {
    const Vdouble& posterior = posteriorProbs[i];
    double cumulative = 0.0;
    double largest = 0.0;
    double previousRate = 0.0;
    bool lowFound = false;
    bool highFound = false;
    for (std::size_t j = 0; j < posterior.size(); ++j) {
      // This is the prior's own rate without the zeroRate replacement, so a category of rate 0 is
      // reported as 0.
      const double rate = prior->rates(static_cast<int>(j));
      cumulative += posterior[j];
      // The strict comparison keeps the earlier category on a tie.
      if (posterior[j] > largest) {
        largest = posterior[j];
        maxRates[i] = rate;
      }
      if (!lowFound && cumulative > lowQuantile) {
        qqLow[i] = previousRate;
        lowFound = true;
      }
      if (!highFound && cumulative > highQuantile) {
        qqHigh[i] = rate;
        highFound = true;
      }
      // Updated after the low bound is tested, so that bound takes the rate of the preceding
      // category.
      previousRate = rate;
    }
    if (factor != 0.0) {
      maxRates[i] *= factor;
      qqLow[i] *= factor;
      qqHigh[i] *= factor;
    }
  }
}

void PosteriorKorlin::clearDS(bool clearPosteriors) {
  const std::size_t length = static_cast<std::size_t>(sequenceData.seqLen());
  rates.assign(length, 0.0);
  stdRates.assign(length, 0.0);
  if (clearPosteriors) posteriorProbs.clear();
}

void PosteriorKorlin::printRates(std::ostream& out) const {
  assert(priorDistribution);
  printTime(out);
  out << "# rates were created with PosteriorKorlin" << '\n';
  out << "# prior distribution is GAMMA" << '\n';
  out << "# alpha is: " << priorDistribution->getAlpha() << '\n' << '\n';
  out << "#POS" << '\t' << "SEQ" << '\t' << "SCORE" << '\t' << "MAX" << '\t' << "QQ-INTERVAL" << '\t' << "std"
      << '\n';
  for (std::size_t i = 0; i < rates.size(); ++i) {
    const int pos = static_cast<int>(i);
    // The SEQ column shows the character of the alignment's first sequence; positions are printed
    // from 1.
    out << pos + 1 << '\t' << seqAlphabet->fromInt(sequenceData[0][pos]) << '\t' << rates[i] << '\t'
        << maxRates[i] << '\t' << qqLow[i] << "-" << qqHigh[i] << '\t' << stdRates[i] << '\n';
  }
  double average = computeAverage(rates);
  // Rounding noise around 0, and around 1 for the deviation below, is snapped so that the footer
  // prints the plain number.
  if (average > -1e-9 && average < 1e-9) average = 0.0;
  double deviation = computeStd(rates);
  if (deviation > 0.999999999 && deviation < 1.000000001) deviation = 1.0;
  out << "# Average = " << average << '\n';
  out << "# Standard Deviation = " << deviation << '\n';
  out.flush();
}

double PosteriorKorlin::getAlpha() const {
  assert(priorDistribution);
  return priorDistribution->getAlpha();
}
