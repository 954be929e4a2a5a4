/*
 * Rescales a vector to a wanted mean and correlates two vectors; both functions keep no state and
 * take their means from computeAverage.
 */
#include "common/VantrelUtils.h"

#include <cmath>

#include "common/errorMsg.h"
#include "common/someUtil.h"

double VantrelUtils::scaleVec(Vdouble& v, double avgIn) {
  double sum = 0.0;
  for (const double value : v) sum += value;
  // v needs at least one element and a nonzero sum. With v = {1, 3} and avgIn = 1 the mean is 2,
  // so the factor is 0.5 and v becomes {0.5, 1.5}.
  const double factor = avgIn / (sum / static_cast<double>(v.size()));
  for (double& value : v) value *= factor;
  const double newAverage = computeAverage(v);
  if (std::fabs(newAverage - avgIn) > 0.001)
    errorMsg::reportError(" problem - scalled average is not avgIn after scalling!!!", 1);
  return factor;
}

double VantrelUtils::calcCorrelationCoefficient(const Vdouble& x, const Vdouble& y) {
  if (x.size() != y.size())
    errorMsg::reportError(
        "the two vectors to correlate are not the same size in SimulateRates::calcCorrelationCoefficient", 1);
  const double mx = computeAverage(x);
  const double my = computeAverage(y);
  double sxy = 0.0;
  double sxx = 0.0;
  double syy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - mx;
    const double dy = y[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // The 1/n of the covariance and of both variances cancels, so plain sums are enough. A vector of
  // equal values makes the divisor 0.
  return sxy / std::sqrt(sxx * syy);
}
