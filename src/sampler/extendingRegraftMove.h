#ifndef VANTREL_SAMPLER_EXTENDINGREGRAFTMOVE_H
#define VANTREL_SAMPLER_EXTENDINGREGRAFTMOVE_H

#include <vector>

#include "sampler/posteriorMove.h"

// Subtree prune and regraft with a local bias: the regraft point walks
// from the pruned subtree's place, one branch at a time, and stops after
// each with probability 1 - p (p = extensionProbability), so that near
// places are proposed far more often than distant ones; on a large tree
// these are the regrafts that can be accepted.
//
// A node s whose father p is not the root is drawn uniformly; p (with s
// below it) is taken out, its other son c joining p's father g over one
// branch e0 of length a + b (a = c's length, b = p's). The walk starts on
// e0: one of its two ends is drawn (1/2 each), and at every node it enters
// one of the node's other branches is drawn uniformly; on each branch so
// reached it goes on with probability p when the branch's far end has
// branches beyond, and stops otherwise (at a leaf it must stop). p is put
// on the branch t where the walk stops, below a node of length x, splitting
// it at u drawn uniformly in [0, 1), as the uniform SPR does. A walk whose
// first end is a leaf proposes nothing (the state is kept).
//
// The reverse move prunes s again and walks back along the same branches
// through the same nodes of the same pruned tree, so the draws of the walk
// cancel in the Hastings factor but for the last stop: 1 at a leaf, 1 - p
// elsewhere, for the forward walk at t's far end and for the reverse one at
// e0's end away from the walk. With the Jacobian of the lengths (as in
// pruneRegraftMove), the factor is
//   x / (a + b) * stop(reverse) / stop(forward)
// (times the ratio of the forward to the reverse count of candidate s, for
// trees with multifurcations). Name "eSPR"; no step size.
class extendingRegraftMove : public posteriorMove {
public:
  static constexpr double extensionProbability = 0.5;

  extendingRegraftMove();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<extendingRegraftMove>(*this); }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  using nodeP = dendrix_v1_0_0::tree::nodeP;
  void unprune();
  std::vector<nodeP> _candidates;  // reused from step to step
  std::vector<nodeP> _ways;
  nodeP _s = nullptr, _p = nullptr, _c = nullptr, _g = nullptr, _t = nullptr;
  std::size_t _pIndex = 0;  // p's place among g's sons
  std::size_t _cIndex = 0;  // c's place among p's sons
  std::size_t _tIndex = 0;  // t's place among its father's sons
  double _a = 0.0, _b = 0.0, _x = 0.0;
};

#endif
