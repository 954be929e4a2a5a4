#ifndef VANTREL_SAMPLER_MATRIXMOVE_H
#define VANTREL_SAMPLER_MATRIXMOVE_H

#include "sampler/posteriorMove.h"

// The replacement matrix, when the chain averages over several (-m mixed):
// from the current matrix another one drawn uniformly among the other n - 1.
// The proposal is symmetric (each of two matrices proposes the other with
// probability 1 / (n - 1)): Hastings factor 1. Every branch's matrices
// change. Name "matrix".
class matrixMove : public posteriorMove {
public:
  matrixMove();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<matrixMove>(*this); }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  int _old = 0;
};

#endif
