#ifndef VANTREL_MCMC_MRATEDISCRETE_H
#define VANTREL_MCMC_MRATEDISCRETE_H

#include "mcmc/MetaRates.h"
#include "mcmc/RateProb.h"

// Accumulated posterior of one position over the merged samples. Instead of
// the (rate, probability) entries themselves it keeps their running sums,
// added entry by entry in the order the entries come:
//   sumProb = sum p,  sumRateProb = sum r p,  sumRate2Prob = sum (r r) p,
// so the mixture's moments come out exactly as from the list of entries,
// and the memory does not grow with the number of samples. It also keeps
// the running mean of the samples' expectations. sumProb equals the weight
// up to rounding.
class MRateDiscrete : public MetaRates {
public:
  MRateDiscrete() = default;

  // Merges one sample, which must be a DrateDiscrete.
  void addDRate(const Drates* sample) override;
  // Merges another MRateDiscrete; only flag = false is supported. The other's
  // sums are added to these (a sum of sums, not a replay of its entries).
  void addMetaRate(const MetaRates* other, bool flag) override;
  double getExpectation() const override { return m_expectation; }
  // Standard deviation of the mixture of all merged samples.
  double getStd() const override;

  double getSumProb() const { return m_sumProb; }
  double getSumRateProb() const { return m_sumRateProb; }
  double getSumRate2Prob() const { return m_sumRate2Prob; }

private:
  double m_sumProb = 0.0;
  double m_sumRateProb = 0.0;
  double m_sumRate2Prob = 0.0;
  double m_expectation = 0.0;
};

#endif
