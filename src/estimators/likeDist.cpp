/*
 * Turns the distance between two sequences into a one-dimensional minimisation of minus the
 * log-likelihood. giveDistance2 hands dbrent two closures over one likeDistPair, so objective and
 * derivative share its grouped positions and cached matrices. giveDistanceReference passes two
 * independent functors that walk the sequences again at every call. Both functors take their
 * positions from forEachComparedPosition, and likeDistPair repeats their arithmetic, so a change
 * to either side must be made in both to keep the results bit-identical.
 */
#include "estimators/likeDist.h"

#include <cassert>
#include <cmath>

#include "common/numRec.h"
#include "estimators/likeDistPair.h"

namespace {

// The probability used in place of a transition probability of exactly 0.
constexpr double zeroProbability = 1e-9;

bool isState(int code, int states) { return code >= 0 && code < states; }

// Calls visit(pos, a, b, c, bothStates) for every position of the pair that is
// not missing in both sequences; c is the observed state (a, or b when a is
// missing), bothStates whether neither is missing.
template <typename Visit>
void forEachComparedPosition(const sequence& s1, const sequence& s2, int states, Visit visit) {
  // Only the length of s1 bounds the loop, so s2 must be at least as long; the functors assert
  // equal lengths first.
  for (int pos = 0; pos < s1.seqLen(); ++pos) {
    const int a = s1[pos];
    const int b = s2[pos];
    const bool aMissing = !isState(a, states);
    const bool bMissing = !isState(b, states);
    if (aMissing && bMissing) continue;
    // With 4 states, codes (2, 3) and (2, 7) both give c = 2, and (7, 2) also gives c = 2, but
    // only the first has bothStates true.
    visit(pos, a, b, aMissing ? b : a, !aMissing && !bMissing);
  }
}

double weighted(double term, const Vdouble* weights, int pos) {
  return (weights != nullptr) ? term * (*weights)[static_cast<std::size_t>(pos)] : term;
}

}  // namespace

likeDist::likeDist(int alphabetSize, const stochasticProcess& sp, double tolerance, double maxDistance)
    : _alphabetSize(alphabetSize), _s(sp), _toll(tolerance), _maxPairwiseDistance(maxDistance) {}

double likeDist::giveDistance(const sequence& s1, const sequence& s2, const Vdouble* weights, double* score) const {
  return giveDistance2(s1, s2, weights, score);
}

double likeDist::giveDistance2(const sequence& s1, const sequence& s2, const Vdouble* weights, double* score) const {
  // Built once per call, since the grouping of positions does not depend on the distance; the
  // lambdas hold it by reference because each evaluation updates its caches.
  likeDistPair pair(_s, s1, s2, weights);
  double dist = 0.0;
  const double minusLogL = dbrent(
      0.0, 1.0, _maxPairwiseDistance, [&pair](double d) { return pair.minusLogL(d); },
      [&pair](double d) { return pair.minusDLogL(d); }, _toll, &dist);
  if (score != nullptr) *score = -minusLogL;
  return dist;
}

double likeDist::giveDistanceReference(const sequence& s1, const sequence& s2, const Vdouble* weights,
                                       double* score) const {
  double dist = 0.0;
  const double minusLogL = dbrent(0.0, 1.0, _maxPairwiseDistance, C_evalLikeDistDirect(_s, s1, s2, weights),
                                  C_evalLikeDistDirect_d(_s, s1, s2, weights), _toll, &dist);
  if (score != nullptr) *score = -minusLogL;
  return dist;
}

double C_evalLikeDistDirect::operator()(double dist) const {
  assert(_s1.seqLen() == _s2.seqLen());
  assert(_weights == nullptr || static_cast<int>(_weights->size()) >= _s1.seqLen());
  double total = 0.0;
  forEachComparedPosition(_s1, _s2, _sp.alphabetSize(), [&](int pos, int a, int b, int c, bool bothStates) {
    double sumR = 0.0;
    for (int k = 0; k < _sp.categories(); ++k) {
      double p = 1.0;
      if (bothStates) {
        p = _sp.Pij_t(a, b, _sp.rates(k) * dist);
        // Keeps the logarithm finite. With one category of probability 1 and frequency 0.25, a
        // zero becomes 2.5e-10, whose log is about -22.1.
        if (p == 0.0) p = zeroProbability;
      }
      sumR += _sp.freq(c) * p * _sp.ratesProb(k);
    }
    assert(sumR > 0.0);
    total += weighted(std::log(sumR), _weights, pos);
  });
  return -total;
}

double C_evalLikeDistDirect_d::operator()(double dist) const {
  assert(_s1.seqLen() == _s2.seqLen());
  assert(_weights == nullptr || static_cast<int>(_weights->size()) >= _s1.seqLen());
  double total = 0.0;
  forEachComparedPosition(_s1, _s2, _sp.alphabetSize(), [&](int pos, int a, int b, int c, bool bothStates) {
    double sumR = 0.0;
    double sumDR = 0.0;
    for (int k = 0; k < _sp.categories(); ++k) {
      const double rate = _sp.rates(k);
      double p = 1.0;
      double dp = 0.0;
      if (bothStates) {
        p = _sp.Pij_t(a, b, rate * dist);
        // Chain rule: at rate 2 and distance 0.1 the derivative is taken at 0.2 and then doubled.
        dp = _sp.dPij_dt(a, b, rate * dist) * rate;
      }
      // Only the probability is replaced; dp keeps its value, so the slope can become very large
      // here.
      if (p == 0.0) p = zeroProbability;
      const double f = _sp.freq(c);
      const double w = _sp.ratesProb(k);
      sumR += p * f * w;
      sumDR += f * w * dp;
    }
    assert(sumR > 0.0);
    total += weighted(sumDR / sumR, _weights, pos);
  });
  return -total;
}
