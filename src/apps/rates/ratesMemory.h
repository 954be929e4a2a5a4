#ifndef VANTREL_APPS_RATESMEMORY_H
#define VANTREL_APPS_RATESMEMORY_H

#include <string>

#include "apps/rates/ratesOptions.h"
#include "common/memoryBudget.h"
#include "sampler/runMemory.h"
#include "sequences/sequenceContainer1G.h"

// The rates program's memory check, made once the alignment is read and
// before the start: the run's estimate (runMemory) against what the process
// may use (memoryBudget, with --memory). A run that does not fit stops with
// status 1 and a message of what it needs, for what, and what would fit
// (fewer chains, fewer categories, no screen); otherwise the estimate is
// shown on standard error (unless --quiet) and kept for the log.
//
// The memory-saving mode (--memory-saving L, likelihoodEngine's
// savingLevels) is chosen here when not given: its most levels where a
// node's partial likelihoods take 8 MB or more; otherwise off when the run
// fits, else the least number of levels with which it fits. Its results
// are the same bits either way.
struct ratesMemory {
  runMemory estimate;
  memoryBudget budget;
  int patterns = 0;
  int savingLevels = 0;
  bool savingChosen = false;  // by the check, not by --memory-saving
  bool savingForSize = false;  // chosen for the size of a node's buffer, not to fit
  std::size_t nodeBytes = 0;   // a node's partial likelihoods in double, every category
  bool singlePrecision = false;  // --precision single

  static ratesMemory check(const ratesOptions& o, const sequenceContainer1G& sc, int states);
  // "memory: estimated 9.8 GB in all: ...; this process may use 24 GB
  // (physical memory)", and a line on the memory-saving mode when it is on.
  std::string text() const;
};

#endif
