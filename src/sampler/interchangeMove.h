#ifndef VANTREL_SAMPLER_INTERCHANGEMOVE_H
#define VANTREL_SAMPLER_INTERCHANGEMOVE_H

#include <vector>

#include "sampler/posteriorMove.h"

// Nearest-neighbour interchange across one inner branch: an inner node v
// other than the root is drawn uniformly, then one of its father's other
// sons and one of v's sons, and the two swap places (each keeps its branch
// length; each takes the other's place in its new father's list of sons).
// Across a branch below a node of three branches both alternative
// topologies come with probability 1/2, across a branch below the root
// (three or more sons) likewise, and the reverse move is the same swap with
// the same probability: the proposal is symmetric, Hastings factor 1.
// Name "NNI"; no step size.
class interchangeMove : public posteriorMove {
public:
  interchangeMove();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<interchangeMove>(*this); }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

  // Swaps a (a son of u) and b (a son of v) in place.
  static void swapSons(dendrix_v1_0_0::tree::nodeP a, dendrix_v1_0_0::tree::nodeP b);

private:
  std::vector<dendrix_v1_0_0::tree::nodeP> _inner;  // inner nodes but the root, reused
  dendrix_v1_0_0::tree::nodeP _a = nullptr;
  dendrix_v1_0_0::tree::nodeP _b = nullptr;
};

#endif
