#ifndef VANTREL_APPS_COMMON_LIKELIHOODSTART_H
#define VANTREL_APPS_COMMON_LIKELIHOODSTART_H

#include <atomic>
#include <optional>
#include <string>

#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The start near the posterior: a starting tree improved by maximum
// likelihood (treeSearch) under the model, alpha estimated, its work bounded by
// searchEvaluations(chainSteps). The engine runs on `threads` threads (the
// result does not depend on them). While it runs it shows every phase of
// every round on standard error (unless quiet) once it has run a second: a
// live line on a terminal, otherwise a line each. The stop flag is read at
// every likelihood; empty when it stopped the search.
struct likelihoodStart {
  dendrix_v1_0_0::tree et;
  double alpha = 1.0;  // the estimate, within [0.01, 100]
  // What was done, for the log: "maximum likelihood (LG+G4, 3 rounds ...)".
  std::string text;
};
// `model` is the process of the search, its distribution a gammaDistribution
// of the categories the search uses; `modelName` names it in the log
// ("LG", "GTR+F"); savingLevels: the engine's memory-saving mode (the same
// search with fewer buffers kept).
std::optional<likelihoodStart> maximumLikelihoodStart(const stochasticProcess& model, const std::string& modelName,
                                                      const sequenceContainer1G& sc,
                                                      const dendrix_v1_0_0::tree& start, long chainSteps,
                                                      int threads, bool quiet, const std::atomic<bool>& stop,
                                                      int savingLevels = 0);

// The most likelihoods the search may compute when a chain may make
// chainSteps steps: half as many, at least 10 000. A likelihood of the
// search (few categories, the nodes of one path) costs a small part of a
// chain's step (about a thirtieth on the 123 sequences of sceloporus,
// bench/README.md), so the search takes at most a few per cent of the
// longest run. A bound in likelihoods, not in seconds or per thread, so
// that the start is the same on every machine and for any number of
// threads.
long searchEvaluations(long chainSteps);

// The gamma categories of the search for a run of `categories` with a
// screen of `screenCategories` (0: none): the screen's, or at most four
// without one, so that the search costs what the chains' burn-in does.
int searchCategories(int categories, int screenCategories);

#endif
