/*
 * Rescales one uniformly drawn branch by a random factor. propose() keeps the node and its old
 * length for restore(), so an undo must come before the next proposal overwrites them.
 */
#include "sampler/branchMultiplier.h"

#include "common/zorRandom.h"

branchMultiplier::branchMultiplier() : posteriorMove("branch", 1.0, 0.3) {}

posteriorMove::outcome branchMultiplier::propose(posteriorState& s, double& logHastings) {
  _node = s.branches[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(s.branches.size())))];
  _old = _node->dis2father();
  const double proposed = _old * drawMultiplier(logHastings);
  if (!posteriorState::validBranchLength(proposed)) return outcome::outside;
  _node->setDisToFather(proposed);
  return outcome::proposed;
}

void branchMultiplier::restore(posteriorState& /*s*/) { _node->setDisToFather(_old); }
