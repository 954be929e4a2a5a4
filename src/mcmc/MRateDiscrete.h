#ifndef VANTREL_MCMC_MRATEDISCRETE_H
#define VANTREL_MCMC_MRATEDISCRETE_H

#include <vector>

#include "mcmc/MetaRates.h"
#include "mcmc/RateProb.h"

// Accumulated posterior of one position: the (rate, probability) entries of
// every merged sample, in the order they came, and the running mean of the
// samples' expectations. The probabilities sum to the weight.
class MRateDiscrete : public MetaRates {
public:
  MRateDiscrete() = default;

  // Merges one sample, which must be a DrateDiscrete.
  void addDRate(const Drates* sample) override;
  // Merges another MRateDiscrete; only flag = false is supported.
  void addMetaRate(const MetaRates* other, bool flag) override;
  double getExpectation() const override { return m_expectation; }
  // Standard deviation of the mixture of all merged samples.
  double getStd() const override;

  const std::vector<RateProb>& getRateProbs() const { return m_rateProbs; }

private:
  std::vector<RateProb> m_rateProbs;
  double m_expectation = 0.0;
};

#endif
