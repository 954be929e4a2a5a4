/*
 * Draws gamma-distributed rates for the positions of a simulation and rescales them to mean 1.
 * draw loops over the positions and takes each rate from a discrete gamma or from gammaVariate,
 * which builds candidates from normalVariate and openUniform until one is accepted. A continuous
 * rate therefore uses a varying number of random values, and reordering the draws changes the
 * rates that a given random stream produces.
 */
#include "simulation/gammaRates.h"

#include <cmath>
#include <numbers>
#include <string>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "models/gammaDistribution.h"

namespace {

// A uniform in (0, 1): zorRandom gives [0, 1), and 0 has no logarithm.
double openUniform() {
  double u = zorRandom::giveUniformFraction();
  while (u <= 0.0) u = zorRandom::giveUniformFraction();
  return u;
}

// A standard normal variate (the cosine half of Box and Muller).
double normalVariate() {
  // u1 goes into a logarithm and must not be 0; u2 only sets the angle, where 0 is allowed.
  const double u1 = openUniform();
  const double u2 = zorRandom::giveUniformFraction();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace

double gammaRates::gammaVariate(double alpha) {
  // The negated comparison refuses NaN as well.
  if (!(alpha > 0.0)) errorMsg::reportError("gammaRates: the gamma shape must be above 0", 1);
  // Recurses once at most, as alpha + 1 is at least 1: shape 0.5 draws with shape 1.5 and
  // multiplies by U^2.
  if (alpha < 1.0) return gammaVariate(alpha + 1.0) * std::pow(openUniform(), 1.0 / alpha);
  const double d = alpha - 1.0 / 3.0;
  const double c = 1.0 / std::sqrt(9.0 * d);
  for (;;) {
    double x = 0.0;
    double v = 0.0;
    do {
      x = normalVariate();
      // Candidates with v at or below 0 are redrawn, because log(v) is needed below and the
      // variate must be positive.
      v = 1.0 + c * x;
    } while (v <= 0.0);
    v = v * v * v;
    const double u = openUniform();
    // A quick test without logarithms; a candidate that fails it still gets the exact test that
    // follows.
    if (u < 1.0 - 0.0331 * x * x * x * x) return d * v;
    if (std::log(u) < 0.5 * x * x + d * (1.0 - v + std::log(v))) return d * v;
  }
}

Vdouble gammaRates::draw(int positions, double alpha, int categories) {
  if (!(alpha > 0.0)) errorMsg::reportError("gammaRates: the gamma shape must be above 0", 1);
  if (positions < 0) errorMsg::reportError("gammaRates: the number of positions is negative", 1);
  if (categories < 0) errorMsg::reportError("gammaRates: the number of categories is negative", 1);
  Vdouble rates(static_cast<std::size_t>(positions));
  if (categories > 0) {
    const gammaDistribution discrete(alpha, categories);
    for (double& rate : rates) rate = discrete.rates(zorRandom::giveUniformIndex(categories));
  } else {
    // A variate of shape alpha and scale 1 has mean alpha, so the division brings the mean to 1.
    for (double& rate : rates) rate = gammaVariate(alpha) / alpha;
  }
  if (rates.empty()) return rates;
  double sum = 0.0;
  for (const double rate : rates) sum += rate;
  // With a tiny shape every variate can underflow to 0, and then no factor could bring the mean to
  // 1.
  if (!(sum > 0.0))
    errorMsg::reportError("gammaRates: every simulated rate is 0 (the gamma shape is too small to draw rates from)", 1);
  VantrelUtils::scaleVec(rates, 1.0);
  return rates;
}
