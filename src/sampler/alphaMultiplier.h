#ifndef VANTREL_SAMPLER_ALPHAMULTIPLIER_H
#define VANTREL_SAMPLER_ALPHAMULTIPLIER_H

#include "sampler/posteriorMove.h"

// The gamma shape, alpha -> alpha' = alpha exp(lambda (u - 1/2)); Hastings
// factor alpha'/alpha. Name "alpha".
class alphaMultiplier : public posteriorMove {
public:
  alphaMultiplier();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<alphaMultiplier>(*this); }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  double _old = 0.0;
};

#endif
