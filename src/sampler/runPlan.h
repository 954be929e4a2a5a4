#ifndef VANTREL_SAMPLER_RUNPLAN_H
#define VANTREL_SAMPLER_RUNPLAN_H

#include <string>

// The steps a posteriorRun will make, known before it starts: a run that
// would take no sample is refused then, not reported as a result of NA rows.
// The limits are posteriorRun's: with fixedSteps >= 0 exactly that many
// steps after the burn-in, otherwise at most maxSteps in all (the burn-in
// included); a sample every `thin` steps after the burn-in.
struct runPlan {
  long burnin = 0;
  long thin = 1;
  long maxSteps = 0;
  long fixedSteps = -1;

  // Samples per chain at the step limit.
  long samples() const;
  // Empty when the run takes a sample; otherwise why not, naming the
  // options (--burnin, --thin, --max-steps, --steps) and their values.
  std::string noSampleReason() const;
};

#endif
