#ifndef VANTREL_MODELS_GAMMADISTRIBUTION_H
#define VANTREL_MODELS_GAMMADISTRIBUTION_H

#include "common/definitions.h"
#include "models/distribution.h"

// The discrete gamma distribution of rates among sites, with k categories of
// equal probability 1/k.
//
// The continuous distribution is the gamma distribution with shape alpha and
// rate alpha (mean 1, variance 1/alpha), with distribution function
// F(x) = P(alpha, alpha x), P the regularised lower incomplete gamma function.
// The category boundaries b_0 = 0 < b_1 < ... < b_{k-1} < b_k are the i/k
// quantiles, b_i = z_i / alpha with z_i the i/k quantile of the gamma
// distribution with shape alpha and scale 1; b_k = 1.7e23 stands for
// infinity. The rate of category i is the mean of the distribution within
// its bounds,
//   r_i = k (P(alpha + 1, alpha b_{i+1}) - P(alpha + 1, alpha b_i)),
// so the rates average to one. Every reported rate is multiplied by the
// global rate (1 after construction). alpha is never below 0.01; with one
// category the only rate is 1.
class gammaDistribution : public distribution {
public:
  gammaDistribution(double alpha, int numberOfCategories);

  gammaDistribution* clone() const override { return new gammaDistribution(*this); }
  int categories() const override { return static_cast<int>(_rates.size()); }
  double rates(int i) const override { return _globalRate * _rates[static_cast<std::size_t>(i)]; }
  double ratesProb(int i) const override { return _ratesProb[static_cast<std::size_t>(i)]; }
  void setGlobalRate(double r) override { _globalRate = r; }
  double getGlobalRate() const override { return _globalRate; }
  // P(alpha, alpha x).
  double getCumulativeProb(double x) const override;

  // Rebuilds boundaries, rates and probabilities for k categories and the
  // shape max(alpha, 0.01). A k below 1 stops the program.
  void setGammaParameters(int numberOfCategories, double alpha);
  // Does nothing when alpha equals the stored shape exactly.
  void setAlpha(double alpha);
  double getAlpha() const { return _alpha; }
  // Boundary i, i = 0 .. categories(); with one category both are 0.
  double getBorder(int i) const { return _bonderi[static_cast<std::size_t>(i)]; }

private:
  void feel_bonderi();
  void feel_mean();

  double _alpha;
  Vdouble _bonderi;    // categories + 1 boundaries
  Vdouble _rates;      // category means, without the global rate
  Vdouble _ratesProb;  // 1/k each
  double _globalRate;
};

// The p quantile z of the gamma distribution with shape alpha and scale 1,
// found by bisection on [0, 99999] from z = 5000: the first probed z with
// |P(alpha, z) - p| < 1e-5 is returned. A p outside [0, 1] stops the
// program.
double search_for_z_in_dis_with_beta_1(double alpha, double p);

#endif
