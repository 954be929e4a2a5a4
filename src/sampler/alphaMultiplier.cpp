#include "sampler/alphaMultiplier.h"

alphaMultiplier::alphaMultiplier() : posteriorMove("alpha", 1.0, 0.3) {}

posteriorMove::outcome alphaMultiplier::propose(posteriorState& s, double& logHastings) {
  _old = s.alpha();
  const double proposed = _old * drawMultiplier(logHastings);
  if (!posteriorState::validAlpha(proposed)) return outcome::outside;
  s.setAlpha(proposed);
  return outcome::proposed;
}

// The distribution's categories are a function of alpha alone, so setting
// the old value back restores them exactly.
void alphaMultiplier::restore(posteriorState& s) { s.setAlpha(_old); }
