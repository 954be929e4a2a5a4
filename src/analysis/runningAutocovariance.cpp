/*
 * Keeps shifted sums of a growing trace and reads its mean, variance and effective sample size
 * from them, with bounds that cover the rounding. New samples enter through update(), which adds
 * to the sums and calls rebuild() when the shift has become a poor centre; the figures are then
 * computed from the sums and a few values at both ends of the trace. The trace itself is not
 * stored, so the caller passes the whole of it on every call that needs it.
 * effectiveSampleSizeGrowing() may lengthen the lag table, and psrfLowerBound() combines several
 * of these objects.
 */
#include "analysis/runningAutocovariance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/scaleReduction.h"
#include "common/checkpointFile.h"

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

void runningAutocovariance::update(std::span<const double> trace) {
  if (_p.empty()) _p.assign(firstLags, 0.0);
  // _n is both the count taken in and the index of the next new sample, so a call with an
  // unchanged trace adds nothing.
  for (std::size_t i = _n; i < trace.size(); ++i) {
    const double x = trace[i];
    if (!std::isfinite(x)) _finite = false;
    if (i == 0) _shift = x;
    _constant = _constant && x == trace[0];
    const double y = x - _shift;
    _sum += y;
    // Sample i has only i predecessors, so early samples fill only the first i + 1 lags.
    const std::size_t reach = std::min(_p.size() - 1, i);
    for (std::size_t t = 0; t <= reach; ++t) _p[t] += y * (trace[i - t] - _shift);
    ++_n;
  }
  if (!_finite || _n < 2) return;
  // a mean far from the shift makes P_t large beside the autocovariances
  const double mu = _sum / static_cast<double>(_n);
  // The new shift is the current mean, which brings S back near 0. For 1, 3 the shift is 1 and
  // mu^2 = 1 is not above 4 x 1, so it stays. A finite constant trace has mu = 0 and never
  // triggers this.
  if (mu * mu > 4.0 * autocovariance0()) rebuild(trace, _p.size(), _shift + mu);
}

void runningAutocovariance::rebuild(std::span<const double> trace, std::size_t lags, double shift) {
  _shift = shift;
  _p.assign(lags, 0.0);
  _sum = 0.0;
  const std::size_t n = _n;
  for (std::size_t i = 0; i < n; ++i) _sum += trace[i] - _shift;
  // Lags at or beyond n have no products yet and stay 0 until update() reaches them.
  for (std::size_t t = 0; t < lags && t < n; ++t) {
    double sum = 0.0;
    for (std::size_t i = 0; i + t < n; ++i) sum += (trace[i] - _shift) * (trace[i + t] - _shift);
    _p[t] = sum;
  }
}

double runningAutocovariance::mean() const {
  return _n == 0 ? std::numeric_limits<double>::quiet_NaN() : _shift + _sum / static_cast<double>(_n);
}

double runningAutocovariance::autocovariance0() const {
  if (_n == 0 || _constant) return 0.0;
  const double n = static_cast<double>(_n);
  const double mu = _sum / n;
  // Rounding can push the difference of two close numbers below 0, hence the floor. For 1, 3: y =
  // 0, 2, P_0 = 4, mu = 1, giving 4/2 - 1 = 1.
  return std::max(0.0, _p[0] / n - mu * mu);
}

double runningAutocovariance::variance() const {
  if (_n < 2) return std::numeric_limits<double>::quiet_NaN();
  const double n = static_cast<double>(_n);
  return autocovariance0() * n / (n - 1.0);
}

double runningAutocovariance::error() const {
  if (_n == 0 || _constant) return 0.0;
  const double n = static_cast<double>(_n);
  const double mu = _sum / n;
  const double gamma0 = autocovariance0();
  return 8.0 * eps * (n * (gamma0 + 2.0 * mu * mu) + 4.0 * (std::fabs(_shift) + std::fabs(mu)) * std::sqrt(gamma0 + mu * mu));
}

runningAutocovariance::essBound runningAutocovariance::effectiveSampleSize(std::span<const double> trace) const {
  essBound result;
  const std::size_t n = _n;
  if (!_finite) {
    result.ess = std::numeric_limits<double>::quiet_NaN();
    result.upper = infinity;
    return result;
  }
  if (n == 0 || _constant) {  // the batch gives exactly 0
    result.proven = true;
    result.cutWithin = true;
    return result;
  }
  const double nd = static_cast<double>(n);
  const double mu = _sum / nd;
  const double e = error();
  // gamma_t for t < reach from P_t and the sums of the first and last t values
  const std::size_t reach = std::min(_p.size(), n);
  Vdouble gamma(reach);
  double head = 0.0;  // y_0 + .. + y_{t-1}
  double tail = 0.0;  // y_{n-t} + .. + y_{n-1}
  for (std::size_t t = 0; t < reach; ++t) {
    // Each lag moves one more value into the two end sums, so gamma_t costs constant time. For 1,
    // 3 at t = 1: head = 0, tail = 2, a = 0, b = 2, and gamma_1 = (0 - 2 + 1)/2 = -0.5.
    if (t > 0) {
      head += trace[t - 1] - _shift;
      tail += trace[n - t] - _shift;
    }
    const double a = _sum - tail;
    const double b = _sum - head;
    gamma[t] = (_p[t] - mu * (a + b) + static_cast<double>(n - t) * mu * mu) / nd;
  }
  const double gamma0 = gamma[0];

  // The batch's pairs, with what each decision needs to hold for the batch
  // values too: an included pair above 2e, the cut pair below -2e.
  bool ambiguous = false;
  bool cut = false;
  double pairSum = 0.0;
  double previous = 0.0;
  std::size_t included = 0;
  for (std::size_t k = 0; k < n / 2; ++k) {
    // The pair needs a lag that is not held; cut stays false, which tells the growing variant to
    // ask for more.
    if (2 * k + 1 >= reach) break;
    double pair = gamma[2 * k] + gamma[2 * k + 1];
    // A pair is the sum of two gammas, each off by up to e. Within 2e of zero the batch could
    // decide the other way and cut elsewhere, so no finite bound is given.
    if (std::fabs(pair) <= 2.0 * e) ambiguous = true;
    if (pair <= 0.0) {
      cut = true;
      break;
    }
    if (k > 0) pair = std::min(pair, previous);
    pairSum += pair;
    previous = pair;
    ++included;
  }
  // every pair seen: the sums run to the last one
  if (!cut && 2 * (n / 2) <= reach) cut = true;
  result.cutWithin = cut;
  const double asymptotic = -gamma0 + 2.0 * pairSum;
  const double bound = nd * std::log10(nd);
  const double ess = nd * gamma0 / asymptotic;
  // A sigma^2 that is not positive falls to the bound as well. For 1, 3 the only pair is 0.5, so
  // sigma^2 = -1 + 1 = 0 and the ESS is 2 log10(2) = 0.60.
  result.ess = (asymptotic > 0.0 && ess < bound) ? ess : bound;
  if (ambiguous) {
    result.upper = infinity;
    return result;
  }
  // Pairs past the ones seen only add to sigma^2, so the bound holds when
  // the sums end before the cut too.
  const double low = asymptotic - (4.0 * static_cast<double>(included) + 1.0) * e;
  result.upper = low > 0.0 ? std::min(bound, nd * (gamma0 + e) / low * (1.0 + 16.0 * eps)) : bound;
  result.proven = true;
  return result;
}

runningAutocovariance::essBound runningAutocovariance::effectiveSampleSizeGrowing(std::span<const double> trace) {
  essBound result = effectiveSampleSize(trace);
  while (!result.cutWithin && _finite && _p.size() < maxLags && _p.size() < _n) {
    // The shift is kept, so only the number of lags changes. The longer table stays, and later
    // updates pay for it with more products per sample.
    rebuild(trace, std::min(2 * _p.size(), maxLags), _shift);
    result = effectiveSampleSize(trace);
  }
  return result;
}

double runningAutocovariance::psrfLowerBound(const std::vector<const runningAutocovariance*>& chains, double* estimate) {
  // Set first, so that every return before the moments are combined leaves NaN in *estimate.
  if (estimate != nullptr) *estimate = std::numeric_limits<double>::quiet_NaN();
  const std::size_t m = chains.size();
  if (m < 2) return -infinity;
  const std::size_t n = chains.front()->size();
  if (n < 2) return -infinity;
  Vdouble means(m), variances(m);
  double relative = 0.0;
  bool anyVaries = false;
  for (std::size_t j = 0; j < m; ++j) {
    const runningAutocovariance& c = *chains[j];
    if (!c.finite() || c.size() != n) return -infinity;
    means[j] = c.mean();
    variances[j] = c.constant() ? 0.0 : c.variance();
    if (!c.constant()) {
      anyVaries = true;
      const double gamma0 = c.autocovariance0();
      // A chain that varies but whose gamma_0 rounded to 0 has no usable relative error.
      if (!(gamma0 > 0.0)) return -infinity;
      relative = std::max(relative, c.error() / gamma0);
    }
  }
  if (!anyVaries) return -infinity;
  const double r = scaleReduction::ofMoments(static_cast<long>(n), means, variances);
  if (estimate != nullptr) *estimate = r;
  if (!std::isfinite(r)) return -infinity;
  const double md = static_cast<double>(m);
  // For two chains at R = 1 the bracket is 4 + 4 + 1 = 9, so 36 times the relative error is taken
  // off; the last term covers the rounding of the formula itself.
  return r - 4.0 * relative * r * (md * md + 2.0 * md * r * r + 1.0) - 16.0 * eps * r;
}

void runningAutocovariance::save(checkpointWriter& out) const {
  // load() reads the fields back in this same order, so the two must change together.
  out.putInt(static_cast<std::int64_t>(_n));
  out.putDouble(_shift);
  out.putDouble(_sum);
  out.putDoubles(_p);
  out.putBool(_finite);
  out.putBool(_constant);
}

void runningAutocovariance::load(checkpointReader& in) {
  _n = static_cast<std::size_t>(in.getInt(0, std::numeric_limits<std::int64_t>::max(), "a trace's length"));
  _shift = in.getDouble();
  _sum = in.getDouble();
  _p = in.getDoubles();
  if (_p.size() > maxLags) in.damaged("a trace has " + std::to_string(_p.size()) + " lags");
  _finite = in.getBool();
  _constant = in.getBool();
}
