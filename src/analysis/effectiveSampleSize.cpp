/*
 * Estimates how many independent draws a correlated trace is worth by summing its autocovariances
 * until a pair of them is no longer positive. The other entry points go through initialMonotone,
 * which centres the trace once and asks for one lag at a time, so that lags beyond the cut cost
 * nothing. Each chain is centred on its own mean, so differences between chain means do not affect
 * the summed size.
 */
#include "analysis/effectiveSampleSize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/errorMsg.h"

namespace {

// gamma_t of the centred trace, divisor n.
double autocovariance(const Vdouble& centred, std::size_t lag) {
  const std::size_t n = centred.size();
  double sum = 0.0;
  for (std::size_t i = 0; i + lag < n; ++i) sum += centred[i] * centred[i + lag];
  return sum / static_cast<double>(n);
}

}  // namespace

effectiveSampleSize::estimate effectiveSampleSize::initialMonotone(const Vdouble& trace) {
  estimate result;
  const std::size_t n = trace.size();
  if (n == 0) return result;
  for (const double value : trace)
    if (!std::isfinite(value))
      errorMsg::reportError("effective sample size: the trace holds a value that is not a finite number");

  // Compares the values themselves, since a rounded mean can leave tiny non-zero deviations that
  // would pass for variance.
  const bool constant = std::all_of(trace.begin(), trace.end(), [&](double v) { return v == trace[0]; });
  double sum = 0.0;
  for (const double value : trace) sum += value;
  const double mean = sum / static_cast<double>(n);
  Vdouble centred(n);
  for (std::size_t i = 0; i < n; ++i) centred[i] = trace[i] - mean;

  const double gamma0 = constant ? 0.0 : autocovariance(centred, 0);
  result.variance = gamma0;
  if (constant) return result;

  // Pairs Gamma_k for k < n/2, cut before the first non-positive one, each
  // no larger than the one before.
  double pairSum = 0.0;
  double previous = 0.0;
  // The bound keeps the odd lag 2k + 1 below n: for n = 5, k stops at 1 and the largest lag is 3.
  for (std::size_t k = 0; k < n / 2; ++k) {
    const double evenLag = k == 0 ? gamma0 : autocovariance(centred, 2 * k);
    double pair = evenLag + autocovariance(centred, 2 * k + 1);
    if (pair <= 0.0) break;
    if (k > 0) pair = std::min(pair, previous);
    pairSum += pair;
    previous = pair;
  }
  result.asymptoticVariance = -gamma0 + 2.0 * pairSum;

  const double bound = static_cast<double>(n) * std::log10(static_cast<double>(n));
  const double ess = static_cast<double>(n) * gamma0 / result.asymptoticVariance;
  // The trace {0, 1} has gamma_0 = 0.25 and a first pair of 0.125, so sigma^2 is 0; the quotient
  // is then ignored and the ESS is 2 log10(2), about 0.60.
  result.ess = (result.asymptoticVariance > 0.0 && ess < bound) ? ess : bound;
  return result;
}

double effectiveSampleSize::ofTrace(const Vdouble& trace) { return initialMonotone(trace).ess; }

double effectiveSampleSize::summedOverChains(const VVdouble& chains) {
  double total = 0.0;
  for (const Vdouble& chain : chains) total += ofTrace(chain);
  return total;
}
