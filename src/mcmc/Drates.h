#ifndef VANTREL_MCMC_DRATES_H
#define VANTREL_MCMC_DRATES_H

#include "common/definitions.h"

class gammaDistribution;

// The posterior distribution of one position's rate given the chain's
// current state.
class Drates {
public:
  Drates() = default;
  Drates(const Drates&) = default;
  Drates& operator=(const Drates&) = default;
  virtual ~Drates() = default;

  virtual double getExpectation() const = 0;
  virtual void scale(double factor) = 0;
  virtual void setProb(const Vdouble& probs, const gammaDistribution* distribution) = 0;
};

#endif
