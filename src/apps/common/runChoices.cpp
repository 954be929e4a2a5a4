/*
 * Turns parsed options into what a run is started with: the model entry, the block length, the
 * interchanges on the starting tree and the sampler's settings.
 */
#include "apps/common/runChoices.h"

#include <algorithm>

#include "common/errorMsg.h"

const modelEntry& chosenModel(const std::string& name, std::optional<modelAlphabet> data) {
  if (data) return modelTable::requireModel(name, *data);
  const modelEntry* entry = modelTable::findModel(name);
  if (entry == nullptr)
    errorMsg::reportError("Unknown model " + name + ": the models are " + modelTable::modelNames(), 1);
  return *entry;
}

// thin 30 gives 33 * 30 = 990. A thin above 1000 makes the quotient 0, so max returns thin itself;
// thin must not be 0, as it divides.
long blockSteps(long thin) { return std::max(thin, (1000 / thin) * thin); }

// 20 sequences give 17, or (17 + 9) / 10 = 2 from a likelihood start.
int startInterchanges(int sequences, bool likelihoodStart) {
  const int spread = std::max(1, sequences - 3);
  return likelihoodStart ? (spread + 9) / 10 : spread;
}

posteriorRunSettings runSettingsOf(const frontOptions& o, long fixedSteps) {
  posteriorRunSettings run;
  run.chains = o.chains;
  run.threads = o.usableThreads();  // the budget of the chains and their engines
  run.seed = o.seed;
  run.burnin = o.burnin;
  run.thin = o.thin;
  run.maxSteps = o.maxSteps;
  run.fixedSteps = fixedSteps;
  run.blockSteps = blockSteps(o.thin);
  return run;
}
