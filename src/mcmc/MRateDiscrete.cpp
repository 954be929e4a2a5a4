/*
 * Folds rate posteriors into running sums, from which the spread is computed on demand. Both merge
 * methods check the argument's type, add to the sums, update the mean with the old weight and only
 * then raise the weight.
 */
#include "mcmc/MRateDiscrete.h"

#include <cmath>
#include <vector>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "mcmc/DrateDiscrete.h"

void MRateDiscrete::addDRate(const Drates* sample) {
  const auto* discrete = dynamic_cast<const DrateDiscrete*>(sample);
  // A null sample is reported here too, since the cast yields null for it.
  if (discrete == nullptr) errorMsg::reportError("MRateDiscrete::addDRate() needs a DrateDiscrete sample", 1);
  for (const RateProb& rp : discrete->getRateProbs()) {
    m_sumProb += rp.prob;
    m_sumRateProb += rp.rate * rp.prob;
    m_sumRate2Prob += rp.rate * rp.rate * rp.prob;
  }
  const double e = discrete->getExpectation();
  const double w = static_cast<double>(weight);
  // Uses the weight before this sample: a mean of 2 over 3 samples and e = 4 give (3 * 2 + 4) / 4
  // = 2.5.
  m_expectation = (w * m_expectation + e) / (w + 1.0);
  weight = weight + 1;
}

void MRateDiscrete::addMetaRate(const MetaRates* other, bool flag) {
  if (flag)
    errorMsg::reportError("MRateDiscrete::addMetaRate() supports only merging without the flag (flag = false)", 1);
  const auto* discrete = dynamic_cast<const MRateDiscrete*>(other);
  if (discrete == nullptr) errorMsg::reportError("MRateDiscrete::addMetaRate() needs an MRateDiscrete", 1);
  m_sumProb += discrete->m_sumProb;
  m_sumRateProb += discrete->m_sumRateProb;
  m_sumRate2Prob += discrete->m_sumRate2Prob;
  const double w = static_cast<double>(weight);
  const double otherW = static_cast<double>(discrete->weight);
  m_expectation = (w * m_expectation + otherW * discrete->m_expectation) / (w + otherW);
  weight = weight + discrete->weight;
  if (!DEQUAL(m_sumProb / static_cast<double>(weight), 1.0, EPSILON))
    errorMsg::reportError("total probability is not 1.0 in function MRateDiscrete::addMetaRate()", 1);
}

double MRateDiscrete::getStd() const {
  const double s1 = m_sumRateProb;
  const double s2 = m_sumRate2Prob;
  const double w = static_cast<double>(weight);
  // Mean of the squares minus square of the mean: rates 1 and 3 with probability 0.5 each in one
  // sample give 5 - 2 * 2 = 1.
  const double variance = s2 / w - (s1 / w) * (s1 / w);
  if (variance < 0.0) errorMsg::reportError("variance is negative in in function MRateDiscrete::getStd()", 1);
  return std::sqrt(variance);
}
