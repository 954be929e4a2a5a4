#ifndef VANTREL_SAMPLER_CONVERGENCECHECK_H
#define VANTREL_SAMPLER_CONVERGENCECHECK_H

#include <string>
#include <vector>

#include "analysis/runningAutocovariance.h"
#include "common/definitions.h"
#include "sampler/posteriorRun.h"

// The stopping rule of posteriorRun between blocks, at a cost per block that
// does not grow with the run.
//
// Every watched trace of every chain keeps a runningAutocovariance, which
// takes in the block's samples (lags() products each). From its bounds the
// check proves, when it can, that the run has not converged: some watched
// quantity has a PSRF whose lower bound is above psrfLimit, or an ESS summed
// over the chains whose upper bound is below essLimit. The verdict is then
// the batch rule's (it fails), and the figures reported for the block are
// the running ones, which differ from the batch figures only by rounding
// (or, for the ESS, where one of the estimator's decisions lies within
// rounding of zero). When nothing is proven the run may have converged: the
// caller then applies the batch rule on every sample, so the run stops at
// the very block it stops at with the batch rule alone, with the batch
// figures.
class convergenceCheck {
public:
  struct quantity {
    std::string name;
    bool watched = true;
    std::vector<const Vdouble*> chains;  // every chain's whole trace, all of one length
  };

  convergenceCheck(double psrfLimit, double essLimit) : _psrfLimit(psrfLimit), _essLimit(essLimit) {}

  struct result {
    std::vector<quantityDiagnostics> quantities;  // the running figures
    bool provenShort = false;                     // they prove the run has not converged
  };

  // Takes in the samples added since the last call, of the traces from
  // sample `start` on (the samples the run keeps): when the start has moved
  // since the last call, the running sums are made anew from it.
  result update(const std::vector<quantity>& quantities, std::size_t start = 0);

  // The running sums in a checkpoint; load() replaces them.
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

private:
  double _psrfLimit;
  double _essLimit;
  std::vector<std::vector<runningAutocovariance>> _running;  // per quantity, per chain
  std::size_t _start = 0;
};

#endif
