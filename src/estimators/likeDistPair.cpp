/*
 * Evaluates minus the log-likelihood of a sequence pair, and its slope, at any distance. The
 * constructor reduces the positions to distinct kinds, fixes the terms that do not depend on
 * distance and asks the accelerator for just the matrix cells needed. Each evaluation refreshes
 * the cached probabilities if the distance changed, recomputes one term per pair kind, and sums
 * the terms over the positions. Both evaluations write to member buffers, so calls on one object
 * must not overlap.
 */
#include "estimators/likeDistPair.h"

#include <bit>
#include <cassert>
#include <cmath>

namespace {

// The probability used in place of a transition probability of exactly 0
// (as in likeDist.cpp).
constexpr double zeroProbability = 1e-9;

// Negative codes and codes from states upwards both count as missing, which keeps the keys built
// from a code within range.
bool isState(int code, int states) { return code >= 0 && code < states; }

}  // namespace

likeDistPair::likeDistPair(const stochasticProcess& sp, const sequence& s1, const sequence& s2, const Vdouble* weights)
    : _sp(sp), _states(sp.alphabetSize()), _categories(sp.categories()), _weighted(weights != nullptr) {
  assert(s1.seqLen() == s2.seqLen());
  assert(weights == nullptr || static_cast<int>(weights->size()) >= s1.seqLen());
  for (int k = 0; k < _categories; ++k) {
    _rate.push_back(_sp.rates(k));
    _rateProb.push_back(_sp.ratesProb(k));
  }
  // Keys: a * states + b for two states, states^2 + c for one. Kinds are
  // numbered pair keys first, each group in key order.
  const std::size_t states = static_cast<std::size_t>(_states);
  const std::size_t pairKeys = states * states;
  // An entry of -1 means the key was not seen; the scan sets 0 as a mark, and the numbering loops
  // below replace it with the kind. With 4 states, the pair (2, 3) has key 11 and a lone state 2
  // has key 18.
  std::vector<std::int64_t> kindOfKey(pairKeys + states, -1);
  std::vector<std::uint32_t> keys;
  keys.reserve(static_cast<std::size_t>(s1.seqLen()));
  for (int pos = 0; pos < s1.seqLen(); ++pos) {
    const int a = s1[pos];
    const int b = s2[pos];
    const bool aMissing = !isState(a, _states);
    const bool bMissing = !isState(b, _states);
    if (aMissing && bMissing) continue;
    const std::size_t key = (!aMissing && !bMissing)
                                ? static_cast<std::size_t>(a) * states + static_cast<std::size_t>(b)
                                : pairKeys + static_cast<std::size_t>(aMissing ? b : a);
    keys.push_back(static_cast<std::uint32_t>(key));
    kindOfKey[key] = 0;
    // Pushed only for kept positions, so weights and kinds share one index even after positions
    // were dropped.
    if (_weighted) _positionWeight.push_back((*weights)[static_cast<std::size_t>(pos)]);
  }
  std::int64_t kinds = 0;
  for (std::size_t key = 0; key < pairKeys; ++key) {
    if (kindOfKey[key] < 0) continue;
    kindOfKey[key] = kinds++;
    _kindCell.push_back(static_cast<int>(key));
    // Integer division recovers the first character: key 11 with 4 states gives 2.
    _kindState.push_back(static_cast<int>(key / states));
  }
  // These zeros hold the places of the pair kinds, which each evaluation overwrites. The missing
  // kinds are pushed behind them, so a kind's number is its index in both term vectors.
  _logTerm.assign(static_cast<std::size_t>(kinds), 0.0);
  _slopeTerm.assign(static_cast<std::size_t>(kinds), 0.0);
  for (std::size_t c = 0; c < states; ++c) {
    if (kindOfKey[pairKeys + c] < 0) continue;
    kindOfKey[pairKeys + c] = kinds++;
    // The per-position functors with p = 1 and P' = 0.
    const double f = _sp.freq(static_cast<int>(c));
    double sumR = 0.0;
    double sumLogR = 0.0;
    double sumDR = 0.0;
    for (int k = 0; k < _categories; ++k) {
      const double w = _rateProb[static_cast<std::size_t>(k)];
      sumLogR += f * 1.0 * w;
      sumR += 1.0 * f * w;
      sumDR += f * w * 0.0;
    }
    assert(sumR > 0.0);
    // With frequency 0.25 and category probabilities summing to 1, the term is log(0.25), about
    // -1.386, at every distance.
    _logTerm.push_back(std::log(sumLogR));
    _slopeTerm.push_back(sumDR / sumR);
  }
  _positionKind.reserve(keys.size());
  for (const std::uint32_t key : keys) _positionKind.push_back(static_cast<std::uint32_t>(kindOfKey[key]));
  // Needs the finished _kindCell, whose order fixes where each kind's value lands in _p and _dp.
  _cells = _sp.getPijAccelerator()->cellsOf(_kindCell);
  _p.resize(static_cast<std::size_t>(_categories) * _kindCell.size());
  _dp.resize(_p.size());
}

void likeDistPair::fillMatrices(double dist) {
  // Comparing bits reuses the values only for the identical distance: 0.0 and -0.0 count as
  // different, and a NaN matches itself. The flag is needed because _matrixDist starts at 0.0, a
  // distance that may really be asked for.
  if (_haveMatrices && std::bit_cast<std::uint64_t>(dist) == std::bit_cast<std::uint64_t>(_matrixDist)) return;
  const std::size_t kinds = _kindCell.size();
  for (int k = 0; k < _categories; ++k)
    _cells->values(_rate[static_cast<std::size_t>(k)] * dist, _p.data() + static_cast<std::size_t>(k) * kinds);
  _matrixDist = dist;
  _haveMatrices = true;
}

void likeDistPair::fillDerivatives(double dist) {
  // Tracked apart from the probabilities, so evaluating the objective alone never computes
  // derivatives.
  if (_haveDerivatives && std::bit_cast<std::uint64_t>(dist) == std::bit_cast<std::uint64_t>(_derivativeDist)) return;
  const std::size_t kinds = _kindCell.size();
  for (int k = 0; k < _categories; ++k)
    _cells->derivatives(_rate[static_cast<std::size_t>(k)] * dist, _dp.data() + static_cast<std::size_t>(k) * kinds);
  _derivativeDist = dist;
  _haveDerivatives = true;
}

double likeDistPair::minusLogL(double dist) {
  fillMatrices(dist);
  const std::size_t kinds = _kindCell.size();
  // Stops at the pair kinds, leaving the constant terms of the missing kinds behind them
  // untouched.
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    const double f = _sp.freq(_kindState[kind]);
    double sumR = 0.0;
    for (int k = 0; k < _categories; ++k) {
      double p = _p[static_cast<std::size_t>(k) * kinds + kind];
      // Keeps the sum above zero where every category's probability is 0, since the logarithm
      // would otherwise be minus infinity.
      if (p == 0.0) p = zeroProbability;
      sumR += f * p * _rateProb[static_cast<std::size_t>(k)];
    }
    assert(sumR > 0.0);
    _logTerm[kind] = std::log(sumR);
  }
  // Multiplying each term by its number of occurrences would be shorter but would round
  // differently from a position-by-position sum.
  double total = 0.0;
  const double* const term = _logTerm.data();
  if (_weighted) {
    for (std::size_t i = 0; i < _positionKind.size(); ++i) total += term[_positionKind[i]] * _positionWeight[i];
  } else {
    for (const std::uint32_t kind : _positionKind) total += term[kind];
  }
  return -total;
}

double likeDistPair::minusDLogL(double dist) {
  // Returns at once when minusLogL has just run at this distance, leaving only the derivatives to
  // compute.
  fillMatrices(dist);
  fillDerivatives(dist);
  const std::size_t kinds = _kindCell.size();
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    const double f = _sp.freq(_kindState[kind]);
    double sumR = 0.0;
    double sumDR = 0.0;
    for (int k = 0; k < _categories; ++k) {
      const double rate = _rate[static_cast<std::size_t>(k)];
      double p = _p[static_cast<std::size_t>(k) * kinds + kind];
      // Chain rule: the matrix is taken at rate times dist, so its slope in dist carries the
      // factor rate. A category of rate 2 doubles the derivative, and one of rate 0 adds nothing.
      const double dp = _dp[static_cast<std::size_t>(k) * kinds + kind] * rate;
      if (p == 0.0) p = zeroProbability;
      const double w = _rateProb[static_cast<std::size_t>(k)];
      sumR += p * f * w;
      sumDR += f * w * dp;
    }
    assert(sumR > 0.0);
    // The slope of a logarithm is the slope of the sum divided by the sum, so the denominator uses
    // the same replaced probabilities as minusLogL.
    _slopeTerm[kind] = sumDR / sumR;
  }
  double total = 0.0;
  const double* const term = _slopeTerm.data();
  if (_weighted) {
    for (std::size_t i = 0; i < _positionKind.size(); ++i) total += term[_positionKind[i]] * _positionWeight[i];
  } else {
    for (const std::uint32_t kind : _positionKind) total += term[kind];
  }
  return -total;
}
