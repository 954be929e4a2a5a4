/*
 * Computes the potential scale reduction factor of several chains from their means and variances.
 * psrf() checks the raw traces and reduces each to its two moments, then hands them to
 * ofMoments(), which holds the whole formula and makes no checks of its own. The two helpers
 * average over chains, and a covariance of a vector with itself serves as its variance.
 */
#include "analysis/scaleReduction.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "common/errorMsg.h"

namespace {

double meanOf(const Vdouble& values) {
  double sum = 0.0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

// Covariance with divisor size - 1.
double covarianceOf(const Vdouble& x, const Vdouble& y) {
  const double mx = meanOf(x);
  const double my = meanOf(y);
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += (x[i] - mx) * (y[i] - my);
  return sum / static_cast<double>(x.size() - 1);
}

}  // namespace

double scaleReduction::psrf(const VVdouble& chains) {
  const std::size_t m = chains.size();
  if (m < 2) errorMsg::reportError("scale reduction: at least two chains are needed, got " + std::to_string(m));
  const std::size_t n = chains[0].size();
  if (n < 2) errorMsg::reportError("scale reduction: every chain needs at least two samples, got " + std::to_string(n));
  // Chain 0 passes the length test trivially but is still included for the check of its values.
  for (std::size_t j = 0; j < m; ++j) {
    if (chains[j].size() != n)
      errorMsg::reportError("scale reduction: the chains differ in length (chain 1 has " + std::to_string(n) +
                            " samples, chain " + std::to_string(j + 1) + " has " + std::to_string(chains[j].size()) +
                            ")");
    for (const double value : chains[j])
      if (!std::isfinite(value))
        errorMsg::reportError("scale reduction: chain " + std::to_string(j + 1) +
                              " holds a value that is not a finite number");
  }

  const double nd = static_cast<double>(n);
  Vdouble means(m), variances(m);
  for (std::size_t j = 0; j < m; ++j) {
    means[j] = meanOf(chains[j]);
    double sum = 0.0;
    for (const double value : chains[j]) sum += (value - means[j]) * (value - means[j]);
    variances[j] = sum / (nd - 1.0);
  }
  return ofMoments(static_cast<long>(n), means, variances);
}

double scaleReduction::ofMoments(long samples, const Vdouble& means, const Vdouble& variances) {
  const std::size_t m = means.size();
  const double nd = static_cast<double>(samples);
  const double md = static_cast<double>(m);
  Vdouble squaredMeans(m);
  for (std::size_t j = 0; j < m; ++j) squaredMeans[j] = means[j] * means[j];
  const double w = meanOf(variances);
  const double b = nd * covarianceOf(means, means);
  // Tested before anything is divided by w; b separates chains stuck at different values from
  // chains stuck at the same one.
  if (w == 0.0) return b > 0.0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();

  const double mu = meanOf(means);
  const double varW = covarianceOf(variances, variances) / md;
  const double varB = 2.0 * b * b / (md - 1.0);
  const double covWB = (nd / md) * (covarianceOf(variances, squaredMeans) - 2.0 * mu * covarianceOf(variances, means));
  const double inflation = 1.0 + 1.0 / md;
  const double v = (nd - 1.0) * w / nd + inflation * b / nd;
  const double varV =
      ((nd - 1.0) * (nd - 1.0) * varW + inflation * inflation * varB + 2.0 * (nd - 1.0) * inflation * covWB) /
      (nd * nd);
  // With varV at 0 the quotient would divide by zero, and below 0 the degrees of freedom would be
  // negative.
  const double dfAdjust = varV > 0.0 ? (2.0 * v * v / varV + 3.0) / (2.0 * v * v / varV + 1.0) : 1.0;
  // This is v / w. For chains 1, 3 and 2, 4: w = 2, b = 1, v = 1.75 and varV = 1.125, so dfAdjust
  // = 1.310, r2 = 0.875 and the result is about 1.071.
  const double r2 = (nd - 1.0) / nd + inflation * (1.0 / nd) * (b / w);
  return std::sqrt(dfAdjust * r2);
}
