#ifndef VANTREL_APPS_COMMON_RUNCHOICES_H
#define VANTREL_APPS_COMMON_RUNCHOICES_H

#include <optional>
#include <string>

#include "apps/common/frontOptions.h"
#include "models/modelTable.h"
#include "sampler/posteriorRun.h"

// What the front ends choose alike from their options.

// The model a program's -m names (any case, as the model table's names).
// With the data known (the alignment's), a model of other characters is
// refused too; messages list the models there are.
const modelEntry& chosenModel(const std::string& name, std::optional<modelAlphabet> data = std::nullopt);

// The steps of one block of the run: about 1000, a multiple of thin (at
// least thin), so that samples fall at the ends of blocks alike.
long blockSteps(long thin);

// The random interchanges each chain makes on a shared starting tree of
// `sequences` leaves, so that the chains start apart: n - 3 (at least 1)
// from a neighbour-joining tree; from a tree improved by maximum likelihood
// (likelihoodStart) a tenth of them, rounded up, which keeps the chains
// apart while they start near the posterior: more undo the search (see
// docs/model.md).
int startInterchanges(int sequences, bool likelihoodStart = false);

// The run's settings from the shared options: chains, threads (the cores
// when not given), seed, burn-in, thinning, the step limit, the block; with
// fixedSteps >= 0, exactly that many steps after the burn-in.
posteriorRunSettings runSettingsOf(const frontOptions& o, long fixedSteps);

#endif
