/*
 * Exchanges two subtrees across a random inner branch by relinking nodes in place, and undoes it
 * by swapping the same two nodes back.
 */
#include "sampler/interchangeMove.h"

#include <algorithm>

#include "common/zorRandom.h"

using dendrix_v1_0_0::tree;

interchangeMove::interchangeMove() : posteriorMove("NNI", 0.0, 0.0) {}

// a and b need different fathers: under a shared one the second search could find the b just
// written.
void interchangeMove::swapSons(tree::nodeP a, tree::nodeP b) {
  tree::nodeP fa = a->father();
  tree::nodeP fb = b->father();
  *std::find(fa->sons.begin(), fa->sons.end(), a) = b;
  *std::find(fb->sons.begin(), fb->sons.end(), b) = a;
  a->setFather(fb);
  b->setFather(fa);
}

posteriorMove::outcome interchangeMove::propose(posteriorState& s, double& logHastings) {
  logHastings = 0.0;
  _inner.clear();
  for (const tree::nodeP node : s.branches) {
    // A father with a single son offers v no sibling to trade with.
    if (node->getNumberOfSons() > 0 && node->father()->getNumberOfSons() > 1) _inner.push_back(node);
  }
  if (_inner.empty()) return outcome::unchanged;
  const tree::nodeP v = _inner[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(_inner.size())))];
  const tree::nodeP u = v->father();
  // The father's other sons, by index with v's skipped.
  const auto vIndex = std::find(u->sons.begin(), u->sons.end(), v) - u->sons.begin();
  int k = zorRandom::giveUniformIndex(u->getNumberOfSons() - 1);
  // With three sons and v at index 1, draw 0 stays 0 and draw 1 becomes 2.
  if (k >= vIndex) ++k;
  _a = u->getSon(k);
  _b = v->getSon(zorRandom::giveUniformIndex(v->getNumberOfSons()));
  swapSons(_a, _b);
  return outcome::proposed;
}

void interchangeMove::restore(posteriorState& /*s*/) { swapSons(_b, _a); }
