#include "mcmc/MRateDiscrete.h"

#include <cmath>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "mcmc/DrateDiscrete.h"

void MRateDiscrete::addDRate(const Drates* sample) {
  const auto* discrete = dynamic_cast<const DrateDiscrete*>(sample);
  if (discrete == nullptr) errorMsg::reportError("MRateDiscrete::addDRate() needs a DrateDiscrete sample", 1);
  const std::vector<RateProb>& entries = discrete->getRateProbs();
  m_rateProbs.insert(m_rateProbs.end(), entries.begin(), entries.end());
  const double e = discrete->getExpectation();
  const double w = static_cast<double>(weight);
  m_expectation = (w * m_expectation + e) / (w + 1.0);
  weight = weight + 1;
}

void MRateDiscrete::addMetaRate(const MetaRates* other, bool flag) {
  if (flag)
    errorMsg::reportError("MRateDiscrete::addMetaRate() supports only merging without the flag (flag = false)", 1);
  const auto* discrete = dynamic_cast<const MRateDiscrete*>(other);
  if (discrete == nullptr) errorMsg::reportError("MRateDiscrete::addMetaRate() needs an MRateDiscrete", 1);
  m_rateProbs.insert(m_rateProbs.end(), discrete->m_rateProbs.begin(), discrete->m_rateProbs.end());
  const double w = static_cast<double>(weight);
  const double otherW = static_cast<double>(discrete->weight);
  m_expectation = (w * m_expectation + otherW * discrete->m_expectation) / (w + otherW);
  weight = weight + discrete->weight;
  double totalProb = 0.0;
  for (const RateProb& rp : m_rateProbs) totalProb += rp.prob;
  if (!DEQUAL(totalProb / static_cast<double>(weight), 1.0, EPSILON))
    errorMsg::reportError("total probability is not 1.0 in function MRateDiscrete::addMetaRate()", 1);
}

double MRateDiscrete::getStd() const {
  double s1 = 0.0;
  double s2 = 0.0;
  for (const RateProb& rp : m_rateProbs) {
    s1 += rp.rate * rp.prob;
    s2 += rp.rate * rp.rate * rp.prob;
  }
  const double w = static_cast<double>(weight);
  const double variance = s2 / w - (s1 / w) * (s1 / w);
  if (variance < 0.0) errorMsg::reportError("variance is negative in in function MRateDiscrete::getStd()", 1);
  return std::sqrt(variance);
}
