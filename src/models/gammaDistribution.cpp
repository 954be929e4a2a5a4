/*
 * Builds the rate categories of a discrete gamma distribution by cutting the continuous one at its
 * quantiles and taking the mean of each slice. Construction and both setters go through
 * setGammaParameters, which sizes the vectors before feel_mean fills the boundaries and then the
 * rates. The global rate stays outside this path, so changing the shape keeps it.
 */
#include "models/gammaDistribution.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/errorMsg.h"
#include "common/numRec.h"

namespace {

constexpr double minimumAlpha = 0.01;
constexpr double infiniteBoundary = 1.7e23;

}  // namespace

gammaDistribution::gammaDistribution(double alpha, int numberOfCategories) : _alpha(0.0), _globalRate(1.0) {
  setGammaParameters(numberOfCategories, alpha);
}

double gammaDistribution::getCumulativeProb(double x) const { return gammp(_alpha, _alpha * x); }

void gammaDistribution::setGammaParameters(int numberOfCategories, double alpha) {
  if (numberOfCategories < 1) {
    errorMsg::reportError("error in gammaDistribution: the number of categories must be 1 or more");
  }
  _alpha = std::max(alpha, minimumAlpha);
  const std::size_t k = static_cast<std::size_t>(numberOfCategories);
  _rates.assign(k, 0.0);
  _ratesProb.assign(k, 1.0 / numberOfCategories);
  _bonderi.assign(k + 1, 0.0);
  if (numberOfCategories == 1) {
    // A single slice covers the whole distribution, whose mean is 1, so no quantile search is
    // needed.
    _rates[0] = 1.0;
    return;
  }
  feel_mean();
}

void gammaDistribution::setAlpha(double alpha) {
  // The comparison is with the stored, already raised shape: 0.005 is kept as 0.01, so passing
  // 0.005 again rebuilds the same values.
  if (alpha == _alpha) return;
  setGammaParameters(categories(), alpha);
}

void gammaDistribution::feel_bonderi() {
  const int k = categories();
  for (int i = 1; i < k; ++i) {
    // With four categories the searches are for 0.25, 0.5 and 0.75; dividing by alpha turns scale
    // 1 into the scale of mean 1.
    _bonderi[static_cast<std::size_t>(i)] =
        search_for_z_in_dis_with_beta_1(_alpha, static_cast<double>(i) / k) / _alpha;
  }
  _bonderi[0] = 0.0;
  _bonderi[static_cast<std::size_t>(k)] = infiniteBoundary;
}

void gammaDistribution::feel_mean() {
  feel_bonderi();
  const int k = categories();
  // P(alpha + 1, alpha b_i) once per boundary: the upper one of category i
  // is the lower one of category i + 1.
  double lo = gammp(_alpha + 1, _bonderi[0] * _alpha);
  for (std::size_t i = 0; i < _rates.size(); ++i) {
    const double hi = gammp(_alpha + 1, _bonderi[i + 1] * _alpha);
    // The differences telescope, so the rates sum to k. With k = 4, lo = 0.1 and hi = 0.3 the rate
    // is 0.8.
    _rates[i] = ((hi - lo) * _alpha / _alpha) * k;
    lo = hi;
  }
}

double search_for_z_in_dis_with_beta_1(double alpha, double p) {
  if (p > 1 || p < 0) errorMsg::reportError("Error in function search_for_z_in_dis_with_beta_1");
  double left = 0.0;
  double right = 99999.0;
  double z = 5000.0;
  for (int i = 0; i < 100000000; ++i) {
    const double probed = z;
    const double c = gammp(alpha, probed);
    if (c > p) {
      // A probability above p means the quantile lies to the left: after 5000 the next probe is
      // then 2500.
      right = probed;
    } else {
      left = probed;
    }
    z = (right + left) * 0.5;
    // The probed point is the one whose probability met the tolerance; the
    // new midpoint may lie up to half the bracket away from the quantile.
    if (std::fabs(p - c) < 1e-5) return probed;
  }
  std::ostringstream shown;
  shown << "ERROR in search_for_z_in_dis_with_beta_1() Alpha is: " << alpha << '\n';
  throw fatalError("\nError in function search_for_z_in_dis_with_beta_1 - first bonderi is 0\n", 1, shown.str());
}
