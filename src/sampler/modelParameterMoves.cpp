/*
 * Proposes new values for the substitution model's parameters and for the invariable proportion,
 * writing them straight into the state. The three moves on the model copy it whole into _old just
 * before changing it, and restore() assigns that copy back. A proposal out of bounds returns
 * before the copy, so the state is untouched and there is nothing to restore. The proportion is a
 * single number, so its move keeps just that.
 */
#include "sampler/modelParameterMoves.h"

#include <cmath>
#include <utility>
#include <vector>

#include "common/zorRandom.h"
#include "models/invariableSites.h"
#include "sampler/simplexProposal.h"

namespace {

// The values of a simplex parameter of the model.
std::vector<double> valuesOf(const reversibleModel& m, const std::string& parameter) {
  for (modelParameter& p : m.parameters())
    if (p.name == parameter) return std::move(p.values);
  // Empty when the model has no parameter of that name.
  return {};
}

}  // namespace

simplexMove::simplexMove(std::string parameter) : posteriorMove(parameter, 1.0, 0.3), _parameter(std::move(parameter)) {}

posteriorMove::outcome simplexMove::propose(posteriorState& s, double& logHastings) {
  reversibleModel& m = *s.model();
  const std::vector<double> x = valuesOf(m, _parameter);
  std::vector<double> y;
  if (!simplexProposal::propose(x, concentration(), y, logHastings)) return outcome::outside;
  // The model normalises the values again; a component that rounding could
  // bring below its bound is outside.
  for (const double v : y)
    if (!(v >= reversibleModel::simplexLower * (1.0 + 1e-9))) return outcome::outside;
  _old.emplace(m);
  m.setParameter(_parameter, y);
  return outcome::proposed;
}

// The whole model as it was: its decomposition and identity are the same
// bits, whatever the normalisation of the values would give.
void simplexMove::restore(posteriorState& s) { *s.model() = *_old; }

simplexPairMultiplier::simplexPairMultiplier(std::string name, std::string parameter)
    : posteriorMove(std::move(name), 1.0, 0.3), _parameter(std::move(parameter)) {}

posteriorMove::outcome simplexPairMultiplier::propose(posteriorState& s, double& logHastings) {
  reversibleModel& m = *s.model();
  std::vector<double> y = valuesOf(m, _parameter);
  const int n = static_cast<int>(y.size());
  // The pair: i uniform, j uniform among the others, the order of no matter.
  const int i = zorRandom::giveUniformIndex(n);
  int j = zorRandom::giveUniformIndex(n - 1);
  if (j >= i) ++j;
  const double xi = y[static_cast<std::size_t>(i)], xj = y[static_cast<std::size_t>(j)];
  const double sum = xi + xj;
  // drawMultiplier's own log factor goes unused here; the Hastings term for a pair with a fixed
  // sum is computed below.
  double logFactor = 0.0;
  const double ratio = xi / xj * drawMultiplier(logFactor);
  // Solves yi / yj = ratio with yi + yj = sum. For xi = 0.3, xj = 0.1 and a multiplier of 1.2,
  // ratio is 3.6, yi about 0.313 and yj about 0.087, a Hastings factor of about 0.907.
  const double yi = sum * ratio / (1.0 + ratio);
  const double yj = sum - yi;
  const double lower = reversibleModel::simplexLower * (1.0 + 1e-9);
  // The negated comparison also turns away NaN, which a plain "less than" test would let through.
  if (!(yi >= lower && yj >= lower) || !std::isfinite(ratio)) return outcome::outside;
  y[static_cast<std::size_t>(i)] = yi;
  y[static_cast<std::size_t>(j)] = yj;
  logHastings = std::log(yi) + std::log(yj) - std::log(xi) - std::log(xj);
  _old.emplace(m);
  m.setParameter(_parameter, y);
  return outcome::proposed;
}

void simplexPairMultiplier::restore(posteriorState& s) { *s.model() = *_old; }

kappaMultiplier::kappaMultiplier() : posteriorMove("kappa", 1.0, 0.3) {}

posteriorMove::outcome kappaMultiplier::propose(posteriorState& s, double& logHastings) {
  reversibleModel& m = *s.model();
  const double proposed = m.kappa() * drawMultiplier(logHastings);
  if (!(proposed >= reversibleModel::kappaLower && proposed <= reversibleModel::kappaUpper)) return outcome::outside;
  _old.emplace(m);
  m.setKappa(proposed);
  return outcome::proposed;
}

// Needs an earlier propose() that returned proposed, since _old is empty until then.
void kappaMultiplier::restore(posteriorState& s) { *s.model() = *_old; }

pinvSlider::pinvSlider() : posteriorMove("pinv", 0.2, 0.3) {}

posteriorMove::outcome pinvSlider::propose(posteriorState& s, double& logHastings) {
  invariableSites& inv = *s.invariable();
  _old = inv.proportion();
  // At step size 0.2 and p = 0.05, u = 0.9 gives 0.13, while u = 0.1 gives -0.03, which reflects
  // to 0.03.
  const double proposed =
      reflectInto(_old + stepSize() * (zorRandom::giveUniformFraction() - 0.5), 0.0, invariableSites::maximumProportion);
  logHastings = 0.0;
  inv.setProportion(proposed);
  return outcome::proposed;
}

void pinvSlider::restore(posteriorState& s) { s.invariable()->setProportion(_old); }
