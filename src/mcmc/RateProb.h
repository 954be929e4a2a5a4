#ifndef VANTREL_MCMC_RATEPROB_H
#define VANTREL_MCMC_RATEPROB_H

// One rate (relative to the mean rate 1) with its probability.
class RateProb {
public:
  RateProb() = default;
  RateProb(double r, double p) : rate(r), prob(p) {}
  virtual ~RateProb() = default;
  RateProb(const RateProb&) = default;
  RateProb& operator=(const RateProb&) = default;

  double rate = 0.0;
  double prob = 0.0;
};

#endif
