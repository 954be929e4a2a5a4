#ifndef VANTREL_SAMPLER_TREELENGTHMULTIPLIER_H
#define VANTREL_SAMPLER_TREELENGTHMULTIPLIER_H

#include <vector>

#include "sampler/posteriorMove.h"

// Every branch times one factor c = exp(lambda (u - 1/2)); Hastings factor
// c^B, B the number of branches. Name "tree length".
class treeLengthMultiplier : public posteriorMove {
public:
  treeLengthMultiplier();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<treeLengthMultiplier>(*this); }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  std::vector<double> _old;  // the lengths before the move, in the order of s.branches
};

#endif
