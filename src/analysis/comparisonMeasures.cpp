/*
 * Scores paired vectors, each measure first stopping on unequal lengths and then giving NaN where
 * the input leaves it undefined. The length check has to come first, because the loops index every
 * vector by the size of one of them. The rank correlation is built from two other methods: it
 * ranks both vectors and hands the ranks to pearson, which also catches vectors that are constant
 * or too short.
 */
#include "analysis/comparisonMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string>

#include "common/errorMsg.h"

namespace {

constexpr double notAvailable = std::numeric_limits<double>::quiet_NaN();

void requireSameSize(const Vdouble& a, const Vdouble& b, const char* measure) {
  if (a.size() != b.size())
    errorMsg::reportError(std::string(measure) + ": the vectors differ in length (" + std::to_string(a.size()) +
                          " and " + std::to_string(b.size()) + ")");
}

bool allFinite(const Vdouble& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

double comparisonMeasures::pearson(const Vdouble& x, const Vdouble& y) {
  requireSameSize(x, y, "Pearson correlation");
  const std::size_t n = x.size();
  if (n < 2 || !allFinite(x) || !allFinite(y)) return notAvailable;
  double sumX = 0.0;
  double sumY = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sumX += x[i];
    sumY += y[i];
  }
  const double mx = sumX / static_cast<double>(n);
  const double my = sumY / static_cast<double>(n);
  double sxy = 0.0;
  double sxx = 0.0;
  double syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x[i] - mx;
    const double dy = y[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // A constant vector makes both the covariance sum and the product under the root zero, so the
  // quotient would be 0/0.
  if (sxx == 0.0 || syy == 0.0) return notAvailable;
  return sxy / std::sqrt(sxx * syy);
}

// Sorts positions instead of values, so that each rank can be written back to the place of its
// value. For {10, 20, 20, 5} the sorted positions are 3, 0, 1, 2; the tied pair has start = 2 and
// end = 4, hence rank 0.5 * (3 + 4) = 3.5, and the result is {2, 3.5, 3.5, 1}.
Vdouble comparisonMeasures::averageRanks(const Vdouble& values) {
  const std::size_t n = values.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The values must not include NaN, which would break the ordering the sort relies on; spearman
  // screens its input before it calls here.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  Vdouble ranks(n);
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && values[order[end]] == values[order[start]]) ++end;
    // Positions start .. end-1 hold ranks start+1 .. end: their mean.
    const double rank = 0.5 * static_cast<double>(start + 1 + end);
    for (std::size_t k = start; k < end; ++k) ranks[order[k]] = rank;
    start = end;
  }
  return ranks;
}

double comparisonMeasures::spearman(const Vdouble& x, const Vdouble& y) {
  requireSameSize(x, y, "Spearman correlation");
  // This test cannot be left to pearson, which sees only the ranks: an infinity would get an
  // ordinary finite rank and go unnoticed.
  if (!allFinite(x) || !allFinite(y)) return notAvailable;
  return pearson(averageRanks(x), averageRanks(y));
}

double comparisonMeasures::rootMeanSquareError(const Vdouble& estimate, const Vdouble& truth) {
  requireSameSize(estimate, truth, "root-mean-square error");
  if (estimate.empty() || !allFinite(estimate) || !allFinite(truth)) return notAvailable;
  double sum = 0.0;
  for (std::size_t i = 0; i < estimate.size(); ++i) {
    const double d = estimate[i] - truth[i];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(estimate.size()));
}

double comparisonMeasures::coverage(const Vdouble& lower, const Vdouble& upper, const Vdouble& truth) {
  requireSameSize(lower, truth, "coverage");
  requireSameSize(upper, truth, "coverage");
  if (truth.empty() || !allFinite(lower) || !allFinite(upper) || !allFinite(truth)) return notAvailable;
  std::size_t inside = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    // A reversed interval can contain no value, so without this stop it would pass as an ordinary
    // miss and lower the coverage.
    if (lower[i] > upper[i])
      errorMsg::reportError("coverage: interval " + std::to_string(i + 1) + " has its lower end above its upper end");
    if (lower[i] <= truth[i] && truth[i] <= upper[i]) ++inside;
  }
  return static_cast<double>(inside) / static_cast<double>(truth.size());
}
