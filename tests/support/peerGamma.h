#ifndef VANTREL_TESTS_SUPPORT_PEERGAMMA_H
#define VANTREL_TESTS_SUPPORT_PEERGAMMA_H

// The discrete gamma of mean 1 as PAML (baseml, codeml) and IQ-TREE compute
// it, written from the published algorithms, independently of the
// program's gammaDistribution: the K - 1 boundaries are quantiles of the
// gamma(alpha, alpha) found as chi-square quantiles with 2 alpha degrees of
// freedom (Best & Roberts 1975, algorithm AS 91, Appl. Statist. 24:385-388),
// and each category's rate is the mean of its slice, K (I(alpha b_i, alpha
// + 1) - I(alpha b_{i-1}, alpha + 1)), with the incomplete gamma ratio I of
// Bhattacharjee 1970 (algorithm AS 32, Appl. Statist. 19:285-287). AS 91
// starts from the normal quantile of Odeh & Evans 1974 (algorithm AS 70,
// Appl. Statist. 23:96-97) and stops when an iteration changes the quantile
// by a relative 5e-7 or less; AS 32 stops when a term (series) or the change
// of a convergent (continued fraction) is below the tolerance given.
#include <vector>

#include "models/distribution.h"

namespace peerGamma {

// ln Gamma(x), x > 0.
double lnGamma(double x);

// The normal quantile of p, 1e-20 < p < 1 - 1e-20 (AS 70).
double normalQuantile(double p);

// The regularized lower incomplete gamma function I(x, alpha) (AS 32);
// lnGammaAlpha is ln Gamma(alpha).
double incompleteGammaRatio(double x, double alpha, double lnGammaAlpha, double tolerance = 1e-10);

// The chi-square quantile of p with v degrees of freedom (AS 91), for
// 2e-6 < p < 1 - 2e-6.
double chiSquareQuantile(double p, double v, double tolerance = 1e-10);

// The K category rates of the discrete gamma of shape alpha at the means of
// the slices; tolerance is AS 32's.
std::vector<double> categoryMeans(double alpha, int k, double tolerance = 1e-10);

// A distribution of equally probable categories at the given rates.
class fixedCategories : public distribution {
public:
  explicit fixedCategories(std::vector<double> rates) : _rates(std::move(rates)) {}
  fixedCategories* clone() const override { return new fixedCategories(*this); }
  int categories() const override { return static_cast<int>(_rates.size()); }
  double rates(int i) const override { return _global * _rates[static_cast<std::size_t>(i)]; }
  double ratesProb(int) const override { return 1.0 / static_cast<double>(_rates.size()); }
  void setGlobalRate(double r) override { _global = r; }
  double getGlobalRate() const override { return _global; }
  double getCumulativeProb(double) const override { return 0.0; }

private:
  std::vector<double> _rates;
  double _global = 1.0;
};

}  // namespace peerGamma

#endif
