#ifndef VANTREL_MCMC_DRATEDISCRETE_H
#define VANTREL_MCMC_DRATEDISCRETE_H

#include <vector>

#include "mcmc/Drates.h"
#include "mcmc/RateProb.h"

// A position's rate posterior over the categories of a discrete gamma
// distribution: entry i holds the rate of category i and its posterior
// probability.
class DrateDiscrete : public Drates {
public:
  DrateDiscrete() = default;

  // Posterior mean rate, sum of rate x prob; the probabilities must sum to 1
  // (within 2^-23).
  double getExpectation() const override;
  // Multiplies every rate by factor; the probabilities are unchanged.
  void scale(double factor) override;
  // Entry i becomes (category rate i of distribution, probs[i]).
  void setProb(const Vdouble& probs, const gammaDistribution* distribution) override;

  int size() const { return static_cast<int>(_rateProbs.size()); }
  const std::vector<RateProb>& getRateProbs() const { return _rateProbs; }

private:
  std::vector<RateProb> _rateProbs;
};

#endif
