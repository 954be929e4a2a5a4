/*
 * Holds one position's rate posterior as pairs of rate and probability. setProb replaces all
 * pairs, after which scale may stretch the rates and getExpectation gives their weighted mean.
 */
#include "mcmc/DrateDiscrete.h"

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "models/gammaDistribution.h"

double DrateDiscrete::getExpectation() const {
  double expectation = 0.0;
  double totalProb = 0.0;
  for (const RateProb& rp : _rateProbs) {
    expectation += rp.rate * rp.prob;
    totalProb += rp.prob;
  }
  // Rejects unnormalised or never filled pairs, whose sum is 0.
  if (!DEQUAL(totalProb, 1.0, EPSILON))
    errorMsg::reportError("total probability != 1.0 in function DrateDiscrete::getExpectation()", 1);
  return expectation;
}

// Probabilities stay as they are, so the expectation scales by the same factor.
void DrateDiscrete::scale(double factor) {
  for (RateProb& rp : _rateProbs) rp.rate *= factor;
}

void DrateDiscrete::setProb(const Vdouble& probs, const gammaDistribution* distribution) {
  const int categories = distribution->categories();
  if (static_cast<int>(probs.size()) != categories)
    errorMsg::reportError(
        "probVec is not same size as the number of discrete categories in DrateDiscrete::setProb()", 1);
  _rateProbs.resize(static_cast<std::size_t>(categories));
  for (int i = 0; i < categories; ++i) {
    // Rates are copied, so scaling them leaves the distribution unchanged.
    _rateProbs[static_cast<std::size_t>(i)] = RateProb(distribution->rates(i), probs[static_cast<std::size_t>(i)]);
  }
}
