/*
 * Owns a private clone of the variable sites' distribution through construction, copying and
 * assignment, and mixes it with a class of rate zero.
 */
#include "models/invariableSites.h"

#include <string>

#include "common/errorMsg.h"

invariableSites::invariableSites(const distribution& variable, double proportion) : _variable(variable.clone()) {
  setProportion(proportion);
}

invariableSites::invariableSites(const invariableSites& other)
    : distribution(other), _variable(other._variable->clone()), _p(other._p) {}

invariableSites& invariableSites::operator=(const invariableSites& other) {
  if (this != &other) {
    _variable.reset(other._variable->clone());
    _p = other._p;
  }
  return *this;
}

double invariableSites::getCumulativeProb(double x) const {
  if (x < 0.0) return 0.0;
  // A variable site's reported rate r / (1 - p) is at most x exactly when r is at most (1 - p) x.
  return _p + (1.0 - _p) * _variable->getCumulativeProb((1.0 - _p) * x);
}

void invariableSites::setProportion(double p) {
  // Written as a negated range test so that NaN is refused too.
  if (!(p >= 0.0 && p <= maximumProportion))
    errorMsg::reportError(
        "error in invariableSites: the proportion of invariable sites must be within [0, 1), not " + std::to_string(p),
        1);
  _p = p;
}
