#ifndef VANTREL_ESTIMATORS_LIKEDISTPAIR_H
#define VANTREL_ESTIMATORS_LIKEDISTPAIR_H

#include <cstdint>
#include <vector>

#include "common/definitions.h"
#include <memory>

#include "models/pijAccelerator.h"
#include "models/stochasticProcess.h"
#include "sequences/sequence.h"

// The objective of likeDist for one pair of sequences, -log L(d), and its
// derivative, with the same bits as C_evalLikeDistDirect and
// C_evalLikeDistDirect_d but a fraction of their work.
//
// A position's term depends on the distance only through the pair of
// characters it holds, so the pair's positions are grouped into kinds at
// construction: one kind per ordered pair of states (a, b) that occurs with
// both characters states, one per observed state c that occurs with the
// other character missing; positions missing in both sequences are dropped.
// An evaluation at d computes the term of each kind once, with the
// arithmetic of the per-position functors, and then adds the terms of the
// compared positions in position order (each times its weight when weights
// are given), as they do; the sum is therefore the same to the last bit.
// The transition probabilities at r_k d, and their derivatives, are those
// of the pair's kinds alone (the accelerator's cellsOf: the values of
// fillPij_t and of dPij_dt), kept for the next call at the same d: Brent's
// method asks for the derivative where it has just evaluated the objective. The terms of the kinds with a missing character do not depend
// on d and are computed once.
//
// The process and the sequences are observers and must outlive the object;
// an object serves one thread.
class likeDistPair {
public:
  likeDistPair(const stochasticProcess& sp, const sequence& s1, const sequence& s2, const Vdouble* weights);

  // -log L(d).
  double minusLogL(double dist);
  // -d log L(d) / dd.
  double minusDLogL(double dist);

  // The number of kinds with both characters states, and with one missing.
  int pairKinds() const { return static_cast<int>(_kindCell.size()); }
  int missingKinds() const { return static_cast<int>(_logTerm.size()) - pairKinds(); }

private:
  void fillMatrices(double dist);
  void fillDerivatives(double dist);

  const stochasticProcess& _sp;
  int _states;
  int _categories;
  Vdouble _rate;      // r_k
  Vdouble _rateProb;  // q_k
  // Per kind with both characters states: the matrix cell a * states + b,
  // and the state a (whose frequency enters the term).
  std::vector<int> _kindCell;
  std::vector<int> _kindState;
  // Every compared position's kind, in position order, and its weight when
  // weights are given.
  std::vector<std::uint32_t> _positionKind;
  Vdouble _positionWeight;
  bool _weighted;
  // Per kind (pair kinds first, then missing kinds): log(sum_k pi_c P q_k),
  // and (sum_k pi_c q_k r_k P') / (sum_k P pi_c q_k).
  Vdouble _logTerm;
  Vdouble _slopeTerm;
  // P(r_k d) and dP/dt at r_k d of every pair kind, category after category
  // ([k * kinds + kind]), at _matrixDist and _derivativeDist.
  std::unique_ptr<pijCells> _cells;
  Vdouble _p;
  Vdouble _dp;
  double _matrixDist = 0.0;
  bool _haveMatrices = false;
  double _derivativeDist = 0.0;
  bool _haveDerivatives = false;
};

#endif
