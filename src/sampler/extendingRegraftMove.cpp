#include "sampler/extendingRegraftMove.h"

#include <algorithm>
#include <cmath>

#include "common/zorRandom.h"
#include "sampler/pruning.h"

using dendrix_v1_0_0::tree;
using pruning::indexAmongSons;
using pruning::prunable;
using pruning::prunableCount;

namespace {

// The neighbours of y in the tree but `from`.
void waysOn(tree::nodeP y, const tree::TreeNode* from, std::vector<tree::nodeP>& ways) {
  ways.clear();
  for (tree::nodeP son : y->sons) {
    if (son != from) ways.push_back(son);
  }
  if (y->father() != nullptr && y->father() != from) ways.push_back(y->father());
}

// The stop factor of a walk whose last branch ends at `end`: 1 when no
// branch goes on from it (a leaf), 1 - p otherwise.
double stopAt(const tree::TreeNode* end) {
  const std::size_t degree = end->sons.size() + (end->father() != nullptr ? 1 : 0);
  return degree <= 1 ? 1.0 : 1.0 - extendingRegraftMove::extensionProbability;
}

}  // namespace

extendingRegraftMove::extendingRegraftMove() : posteriorMove("eSPR", 0.0, 0.0) {}

void extendingRegraftMove::unprune() {
  _p->sons[_cIndex] = _c;
  _c->setFather(_p);
  _c->setDisToFather(_a);
  _g->sons[_pIndex] = _p;
  _p->setFather(_g);
  _p->setDisToFather(_b);
}

posteriorMove::outcome extendingRegraftMove::propose(posteriorState& s, double& logHastings) {
  logHastings = 0.0;
  _s = pruning::drawPrunable(s.branches, _candidates);
  if (_s == nullptr) return outcome::unchanged;
  const std::size_t prunableBefore = _candidates.size();
  _p = _s->father();
  _g = _p->father();
  _c = _p->getSon(0) == _s ? _p->getSon(1) : _p->getSon(0);
  _a = _c->dis2father();
  _b = _p->dis2father();
  _pIndex = indexAmongSons(_g, _p);
  _cIndex = indexAmongSons(_p, _c);
  // Prune: c takes p's place among g's sons.
  _g->sons[_pIndex] = _c;
  _c->setFather(_g);
  _c->setDisToFather(_a + _b);

  // The walk on the pruned tree, from e0 = c-g.
  const bool towardsC = zorRandom::giveUniformFraction() < 0.5;
  tree::nodeP from = towardsC ? _g : _c;
  tree::nodeP y = towardsC ? _c : _g;
  const tree::nodeP start = from;  // e0's end away from the walk
  tree::nodeP z = nullptr;
  while (true) {
    waysOn(y, from, _ways);
    if (_ways.empty()) break;  // only on the first end: a leaf
    z = _ways[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(_ways.size())))];
    waysOn(z, y, _ways);
    if (_ways.empty() || !(zorRandom::giveUniformFraction() < extensionProbability)) break;
    from = y;
    y = z;
  }
  if (z == nullptr) {
    unprune();
    return outcome::unchanged;
  }
  // The branch y-z, by its lower node.
  _t = z->father() == y ? z : y;
  const double forwardStop = stopAt(z);
  const double reverseStop = stopAt(start);
  const double u = zorRandom::giveUniformFraction();
  _x = _t->dis2father();
  const double joined = _a + _b;
  const double lower = u * _x;
  const double upper = _x - lower;
  if (!posteriorState::validBranchLength(joined) || !posteriorState::validBranchLength(lower) ||
      !posteriorState::validBranchLength(upper)) {
    unprune();
    return outcome::outside;
  }
  // Regraft: p takes t's place among its father's sons, t takes c's among p's.
  const tree::nodeP f = _t->father();
  _tIndex = indexAmongSons(f, _t);
  f->sons[_tIndex] = _p;
  _p->setFather(f);
  _p->sons[_cIndex] = _t;
  _t->setFather(_p);
  _t->setDisToFather(lower);
  _p->setDisToFather(upper);
  logHastings = std::log(_x) - std::log(joined) + std::log(reverseStop) - std::log(forwardStop) +
                std::log(static_cast<double>(prunableBefore)) -
                std::log(static_cast<double>(prunableCount(s.branches)));
  return outcome::proposed;
}

void extendingRegraftMove::restore(posteriorState& /*s*/) {
  const tree::nodeP f = _p->father();
  f->sons[_tIndex] = _t;
  _t->setFather(f);
  _t->setDisToFather(_x);
  unprune();
}
