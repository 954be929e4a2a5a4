#ifndef VANTREL_SAMPLER_BRANCHMULTIPLIER_H
#define VANTREL_SAMPLER_BRANCHMULTIPLIER_H

#include "sampler/posteriorMove.h"

// One branch, drawn uniformly, x -> x' = x exp(lambda (u - 1/2)); Hastings
// factor x'/x. Name "branch".
class branchMultiplier : public posteriorMove {
public:
  branchMultiplier();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<branchMultiplier>(*this); }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  dendrix_v1_0_0::tree::nodeP _node = nullptr;
  double _old = 0.0;
};

#endif
