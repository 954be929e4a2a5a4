/*
 * Proposes a point on a simplex by normalising gamma variates, then scores the step both ways: the
 * forward parameters come from the current point, the reverse ones from the draw. The fold for
 * sliding windows is separate and shares no state with it.
 */
#include "sampler/simplexProposal.h"

#include <cmath>

#include "simulation/gammaRates.h"

double logGamma(double x) {
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

std::vector<double> simplexProposal::drawDirichlet(const std::vector<double>& parameters) {
  std::vector<double> y(parameters.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    y[i] = gammaRates::gammaVariate(parameters[i]);
    sum += y[i];
  }
  for (double& v : y) v /= sum;
  return y;
}

double simplexProposal::logDirichlet(const std::vector<double>& point, const std::vector<double>& parameters) {
  double total = 0.0, value = 0.0;
  for (std::size_t i = 0; i < point.size(); ++i) {
    total += parameters[i];
    value += (parameters[i] - 1.0) * std::log(point[i]) - logGamma(parameters[i]);
  }
  return value + logGamma(total);
}

bool simplexProposal::propose(const std::vector<double>& x, double concentration, std::vector<double>& y,
                              double& logHastings) {
  std::vector<double> forward(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) forward[i] = concentration * x[i];
  y = drawDirichlet(forward);
  // Written as a negated >= so that a NaN component, as from dividing by a zero sum, is refused
  // too. y is already overwritten then, and logHastings is not set.
  for (const double v : y)
    if (!(v >= minComponent)) return false;
  std::vector<double> reverse(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) reverse[i] = concentration * y[i];
  logHastings = logDirichlet(x, reverse) - logDirichlet(y, forward);
  return true;
}

double reflectInto(double x, double lower, double upper) {
  const double width = upper - lower;
  // Fold onto [0, 2 width): the reflections repeat with period 2 width.
  double t = std::fmod(x - lower, 2.0 * width);
  if (t < 0.0) t += 2.0 * width;
  // In [0, 1], 1.3 folds to 2 - 1.3 = 0.7; -0.2 first becomes 1.8 above, then 0.2.
  if (t > width) t = 2.0 * width - t;
  return lower + t;
}
