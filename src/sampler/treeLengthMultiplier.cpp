/*
 * Scales all branch lengths by one drawn factor and saves the old ones for restore.
 */
#include "sampler/treeLengthMultiplier.h"

treeLengthMultiplier::treeLengthMultiplier() : posteriorMove("tree length", 0.5, 0.3) {}

posteriorMove::outcome treeLengthMultiplier::propose(posteriorState& s, double& logHastings) {
  double logFactor = 0.0;
  const double factor = drawMultiplier(logFactor);
  // Every length is checked before one is changed, so an outside outcome leaves the tree as it
  // was.
  for (const auto node : s.branches) {
    if (!posteriorState::validBranchLength(node->dis2father() * factor)) return outcome::outside;
  }
  _old.resize(s.branches.size());
  for (std::size_t i = 0; i < s.branches.size(); ++i) {
    _old[i] = s.branches[i]->dis2father();
    s.branches[i]->setDisToFather(_old[i] * factor);
  }
  logHastings = static_cast<double>(s.branches.size()) * logFactor;
  return outcome::proposed;
}

void treeLengthMultiplier::restore(posteriorState& s) {
  // Lengths are matched by position: s.branches must still be in the order propose saw.
  for (std::size_t i = 0; i < s.branches.size(); ++i) s.branches[i]->setDisToFather(_old[i]);
}
