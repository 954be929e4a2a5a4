#ifndef VANTREL_MCMC_PROPOSAL_H
#define VANTREL_MCMC_PROPOSAL_H

#include "trees/tree.h"

// A move of the Markov chain. It changes one part of the chain's state (a
// tree with branch lengths and the gamma shape alpha) and returns the Hastings
// factor of the change; it computes no likelihood and keeps no acceptance
// record. Continuous moves share proposeNewDist with the step size lambda,
// which updateParameters tunes from the move's recent acceptance rate.
class Proposal {
public:
  enum ParamProposal { MULTIPLIER = 0, SLIDING_WINDOW = 1, SCALING = 2 };

  Proposal(double lowerAcceptance, double upperAcceptance);
  Proposal(const Proposal&) = default;
  Proposal& operator=(const Proposal&) = default;
  virtual ~Proposal() = default;

  virtual double proposeNewState(dendrix_v1_0_0::tree& et, double& alpha, ParamProposal kind) = 0;
  virtual void updateParameters(double acceptanceRate) = 0;

  // A new value from v, reflected into [lowerBound, upperBound]:
  //   MULTIPLIER      v * exp((u - 0.5) * lambda), hastings = new / v
  //   SLIDING_WINDOW  v +/- d, d uniform in [0, lambda), hastings = 1
  //   SCALING         v * f or v / f, f uniform in [1, 1 + lambda), hastings = 1
  virtual double proposeNewDist(double value, double& hastings, ParamProposal kind, double lowerBound,
                                double upperBound);

  double getLambda() const { return lambda; }
  double getLowerAcceptance() const { return lowerAcceptance; }
  double getUpperAcceptance() const { return upperAcceptance; }

protected:
  // The common rule of the continuous moves: shrink lambda by a factor in
  // (0.5, 1] below the acceptance window, grow it by a factor in [1, 2) (at
  // most to 1) above it.
  void updateLambda(double acceptanceRate);

  double lowerAcceptance;
  double upperAcceptance;
  double lambda = 0.1;
};

#endif
