#include "sampler/pruneRegraftMove.h"

#include <algorithm>
#include <cmath>

#include "common/zorRandom.h"
#include "sampler/pruning.h"

using dendrix_v1_0_0::tree;
using pruning::indexAmongSons;
using pruning::prunable;
using pruning::prunableCount;

namespace {

bool inSubtree(const tree::TreeNode* node, const tree::TreeNode* top) {
  for (; node != nullptr; node = node->father()) {
    if (node == top) return true;
  }
  return false;
}

}  // namespace

pruneRegraftMove::pruneRegraftMove() : posteriorMove("SPR", 0.0, 0.0) {}

posteriorMove::outcome pruneRegraftMove::propose(posteriorState& s, double& logHastings) {
  logHastings = 0.0;
  // s: a node whose father p is not the root and has two sons.
  _s = pruning::drawPrunable(s.branches, _candidates);
  if (_s == nullptr) return outcome::unchanged;
  const std::size_t prunableBefore = _candidates.size();
  _p = _s->father();
  _g = _p->father();
  _c = _p->getSon(0) == _s ? _p->getSon(1) : _p->getSon(0);
  // The branches of the tree left when p and s are taken out, but c's.
  _candidates.clear();
  for (const tree::nodeP node : s.branches) {
    if (node != _p && node != _c && !inSubtree(node, _s)) _candidates.push_back(node);
  }
  if (_candidates.empty()) return outcome::unchanged;
  _t = _candidates[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(_candidates.size())))];
  const double u = zorRandom::giveUniformFraction();
  _a = _c->dis2father();
  _b = _p->dis2father();
  _x = _t->dis2father();
  const double joined = _a + _b;
  const double lower = u * _x;
  const double upper = _x - lower;
  if (!posteriorState::validBranchLength(joined) || !posteriorState::validBranchLength(lower) ||
      !posteriorState::validBranchLength(upper))
    return outcome::outside;

  // Prune: c takes p's place among g's sons.
  _pIndex = indexAmongSons(_g, _p);
  _cIndex = indexAmongSons(_p, _c);
  _g->sons[_pIndex] = _c;
  _c->setFather(_g);
  _c->setDisToFather(joined);
  // Regraft: p takes t's place among its father's sons, t takes c's among p's.
  const tree::nodeP f = _t->father();
  _tIndex = indexAmongSons(f, _t);
  f->sons[_tIndex] = _p;
  _p->setFather(f);
  _p->sons[_cIndex] = _t;
  _t->setFather(_p);
  _t->setDisToFather(lower);
  _p->setDisToFather(upper);
  // In a binary tree the count of prunable nodes never changes; with
  // multifurcations it may, and the ratio of the counts enters the factor.
  logHastings = std::log(_x) - std::log(joined) + std::log(static_cast<double>(prunableBefore)) -
                std::log(static_cast<double>(prunableCount(s.branches)));
  return outcome::proposed;
}

void pruneRegraftMove::restore(posteriorState& /*s*/) {
  const tree::nodeP f = _p->father();
  f->sons[_tIndex] = _t;
  _t->setFather(f);
  _t->setDisToFather(_x);
  _p->sons[_cIndex] = _c;
  _c->setFather(_p);
  _c->setDisToFather(_a);
  _g->sons[_pIndex] = _p;
  _p->setFather(_g);
  _p->setDisToFather(_b);
}
