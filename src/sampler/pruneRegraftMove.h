#ifndef VANTREL_SAMPLER_PRUNEREGRAFTMOVE_H
#define VANTREL_SAMPLER_PRUNEREGRAFTMOVE_H

#include <vector>

#include "sampler/posteriorMove.h"

// Subtree prune and regraft. A node s whose father p is not the root is
// drawn uniformly; p (with s below it) is taken out, its other son c
// joining p's father g over one branch of length a + b (a = c's length,
// b = p's); then a branch of the remaining tree other than c's, below a
// node t of length x, is drawn uniformly and p is put on it, splitting it
// at u drawn uniformly in [0, 1): t gets u x and p (1 - u) x.
//
// The reverse move prunes s again and regrafts it on c's branch with
// u' = a / (a + b). The candidate branches are the same both ways (those of
// the tree without s and p), and so is, in a binary tree, the number of
// candidate s (the root keeps its count of sons), so the Hastings factor is
// the Jacobian of (a, b, x, u) -> (a + b, u x, (1 - u) x, u'): x / (a + b)
// (times the ratio of the forward to the reverse count of candidate s, for
// trees with multifurcations). The total length is unchanged, and so is the
// prior. Name "SPR"; no step size.
class pruneRegraftMove : public posteriorMove {
public:
  pruneRegraftMove();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<pruneRegraftMove>(*this); }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  using nodeP = dendrix_v1_0_0::tree::nodeP;
  std::vector<nodeP> _candidates;  // reused from step to step
  nodeP _s = nullptr, _p = nullptr, _c = nullptr, _g = nullptr, _t = nullptr;
  std::size_t _pIndex = 0;  // p's place among g's sons
  std::size_t _cIndex = 0;  // c's place among p's sons
  std::size_t _tIndex = 0;  // t's place among its father's sons
  double _a = 0.0, _b = 0.0, _x = 0.0;
};

#endif
