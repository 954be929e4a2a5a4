/*
 * Turns a run's step limits into a sample count and, when that count is zero, into a message built
 * from the values that caused it.
 */
#include "sampler/runPlan.h"

#include <algorithm>

long runPlan::samples() const {
  // With burnin 100, thin 30 and maxSteps 190, (190 - 100) / 30 gives 3 samples. A maxSteps below
  // burnin is raised to it, so the count is 0 and not negative.
  const long limit = fixedSteps >= 0 ? burnin + fixedSteps : std::max(maxSteps, burnin);
  return thin > 0 ? (limit - burnin) / thin : 0;
}

std::string runPlan::noSampleReason() const {
  if (samples() > 0) return {};
  const std::string t = std::to_string(thin);
  if (fixedSteps >= 0)
    return "--thin " + t + " takes no sample in the " + std::to_string(fixedSteps) +
           " steps after the burn-in (--steps): give --thin at most " + std::to_string(std::max(1L, fixedSteps)) +
           " or --steps at least " + t;
  if (maxSteps <= burnin)
    return "--max-steps " + std::to_string(maxSteps) + " counts the burn-in, and --burnin " + std::to_string(burnin) +
           " leaves no step for sampling: give --max-steps at least " + std::to_string(burnin + thin);
  return "--thin " + t + " takes no sample in the " + std::to_string(maxSteps - burnin) +
         " steps that --max-steps " + std::to_string(maxSteps) + " leaves after --burnin " + std::to_string(burnin) +
         ": give --max-steps at least " + std::to_string(burnin + thin);
}
