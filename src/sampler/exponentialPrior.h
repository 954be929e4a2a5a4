#ifndef VANTREL_SAMPLER_EXPONENTIALPRIOR_H
#define VANTREL_SAMPLER_EXPONENTIALPRIOR_H

#include <cmath>

#include "sampler/posteriorPrior.h"

// The exponential of mean m: log density -log m - x/m on x >= 0. Option
// "exp:m".
class exponentialPrior : public posteriorPrior {
public:
  // mean: above 0 and finite.
  explicit exponentialPrior(double mean);
  std::unique_ptr<posteriorPrior> clone() const override { return std::make_unique<exponentialPrior>(*this); }
  double logConstant() const override { return -std::log(_mean); }
  double logKernel(double x) const override { return -(x / _mean); }
  double draw() const override;
  std::string text() const override;
  std::string option() const override;
  double mean() const { return _mean; }

private:
  double _mean;
};

#endif
