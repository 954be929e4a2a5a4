/*
 * Switches the chain to a different replacement matrix and remembers the old index for undoing.
 */
#include "sampler/matrixMove.h"

#include "common/zorRandom.h"

matrixMove::matrixMove() : posteriorMove("matrix", 0.0, 0.3) {}

posteriorMove::outcome matrixMove::propose(posteriorState& s, double& logHastings) {
  const int n = s.matrixCount();
  if (n < 2) return outcome::unchanged;
  _old = s.matrix();
  int next = zorRandom::giveUniformIndex(n - 1);
  // With n = 4 and _old = 1, draws 0, 1, 2 become 0, 2, 3.
  if (next >= _old) ++next;
  s.setMatrix(next);
  logHastings = 0.0;
  return outcome::proposed;
}

void matrixMove::restore(posteriorState& s) { s.setMatrix(_old); }
