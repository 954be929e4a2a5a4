#ifndef VANTREL_ESTIMATORS_LIKEDIST_H
#define VANTREL_ESTIMATORS_LIKEDIST_H

#include "common/definitions.h"
#include "estimators/distanceMethod.h"
#include "models/stochasticProcess.h"
#include "sequences/sequence.h"

// The maximum-likelihood distance between two aligned sequences under a
// stochastic process (replacement model and discrete rate categories).
//
// The likelihood of the pair at distance d (expected substitutions per site)
// is, over positions p with characters a = s1[p] and b = s2[p],
//   log L(d) = sum_p w_p log( sum_k pi_c P_ab(r_k d) q_k ),
// with r_k and q_k the rate and probability of category k, pi_c the
// frequency of the observed character c, and w_p the position weight (1 when
// no weights are given). Every code that is not a model state (the unknown
// code, gaps, ambiguity codes, ".") counts as missing: a position with one
// missing character contributes log(sum_k pi_c q_k), c being the other
// character, and a position with both missing contributes nothing. A
// transition probability of exactly 0 is taken as 1e-9.
//
// The distance is found by Brent's method with derivatives on the bracket
// [0, maxDistance] starting from 1, so it always lies in that bracket. The
// objective and its derivative are those of likeDistPair, which gives the
// bits of the per-position functors below (C_evalLikeDistDirect and
// C_evalLikeDistDirect_d, kept as the reference) with a fraction of the work.
class likeDist : public distanceMethod {
public:
  // The process is kept by reference and must outlive the object. The
  // alphabet size is stored for callers; the distance does not use it.
  likeDist(int alphabetSize, const stochasticProcess& sp, double tolerance, double maxDistance);

  // The same as giveDistance2.
  double giveDistance(const sequence& s1, const sequence& s2, const Vdouble* weights, double* score) const override;
  // The maximising distance; *score, when score is not null, receives the
  // log-likelihood there.
  double giveDistance2(const sequence& s1, const sequence& s2, const Vdouble* weights, double* score) const;
  // The same with the per-position functors: the same bits, more slowly.
  double giveDistanceReference(const sequence& s1, const sequence& s2, const Vdouble* weights, double* score) const;

  int alphabetSize() const { return _alphabetSize; }
  double tolerance() const { return _toll; }
  double maxDistance() const { return _maxPairwiseDistance; }

private:
  int _alphabetSize;
  const stochasticProcess& _s;
  double _toll;
  double _maxPairwiseDistance;
};

// -log L(d) of the pair, as described at likeDist.
class C_evalLikeDistDirect {
public:
  C_evalLikeDistDirect(const stochasticProcess& sp, const sequence& s1, const sequence& s2, const Vdouble* weights)
      : _sp(sp), _s1(s1), _s2(s2), _weights(weights) {}
  double operator()(double dist) const;

private:
  const stochasticProcess& _sp;
  const sequence& _s1;
  const sequence& _s2;
  const Vdouble* _weights;
};

// -d log L(d) / dd of the pair: per position
//   w_p (sum_k pi_c q_k r_k P'_ab(r_k d)) / (sum_k P_ab(r_k d) pi_c q_k),
// positions with a missing character contributing 0.
class C_evalLikeDistDirect_d {
public:
  C_evalLikeDistDirect_d(const stochasticProcess& sp, const sequence& s1, const sequence& s2, const Vdouble* weights)
      : _sp(sp), _s1(s1), _s2(s2), _weights(weights) {}
  double operator()(double dist) const;

private:
  const stochasticProcess& _sp;
  const sequence& _s1;
  const sequence& _s2;
  const Vdouble* _weights;
};

#endif
