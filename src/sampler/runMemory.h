#ifndef VANTREL_SAMPLER_RUNMEMORY_H
#define VANTREL_SAMPLER_RUNMEMORY_H

#include <algorithm>
#include <cstddef>
#include <string>

#include "common/memoryBudget.h"
#include "likelihood/engineMemory.h"
#include "sampler/posteriorRun.h"
#include "sampler/posteriorSettings.h"

// The memory a posteriorRun will hold, estimated from the alignment's sizes
// and the settings before anything heavy is allocated: per chain the full
// likelihood's engine and the screen's (engineMemory), for each of its heated chains, and the site
// posteriors of every pattern (siteRatePosterior::bytesPerSite and the
// categories' sums); shared by the chains the alignment, the start (the
// distance table of neighbour joining), the merged posteriors and the
// program itself; and the engine of a maximum-likelihood start, which is
// freed before the chains allocate theirs, so that the peak is the larger
// of the two. bench/README.md compares it with measured peaks.
struct runMemory {
  struct sizes {
    int taxa = 0;
    int columns = 0;
    int patterns = 0;
    int states = 0;  // of the model's alphabet
    int codes = 0;   // distinct codes of the alignment (states, gaps, ambiguities)
  };

  engineMemory engine;
  engineMemory screen;         // zero without a screen
  engineMemory start;          // of the maximum-likelihood start; zero without one
  std::size_t posteriors = 0;  // per chain
  std::size_t shared = 0;
  int chains = 1;
  int heated = 1;  // Metropolis-coupled chains per chain, each with its own engines

  std::size_t perChain() const {
    return static_cast<std::size_t>(heated) * (engine.total() + screen.total()) + posteriors;
  }
  std::size_t total() const {
    return std::max(static_cast<std::size_t>(chains) * perChain(), start.total()) + shared;
  }

  // startCategories: the gamma categories of a maximum-likelihood start's
  // engine (in the chains' memory-saving mode, in double precision, on
  // startThreads threads), 0 without one.
  static runMemory estimate(const sizes& s, const posteriorSettings& chain, const posteriorRunSettings& run,
                            int startCategories = 0, int startThreads = 1);

  // "9.8 GB in all: per chain 2.4 GB (partial likelihoods 2.1 GB, ...), 4
  // chains, shared 20 MB", and "; the maximum-likelihood start 310 MB
  // before the chains" with one.
  std::string text() const;
};

#endif
