#ifndef VANTREL_SAMPLER_POSTERIORSETTINGS_H
#define VANTREL_SAMPLER_POSTERIORSETTINGS_H

#include <memory>
#include <string>
#include <vector>

#include "sampler/exponentialPrior.h"
#include "sampler/moveTable.h"
#include "sampler/posteriorPrior.h"

// What posteriorChain needs to know: the number of gamma categories, the
// priors of the branch lengths and of alpha, and the relative weights of the
// moves (each step draws one move with probability weight / sum of weights;
// the moves and their default weights are in moveTable).
struct posteriorSettings {
  int categories = 16;                 // gamma categories of the likelihood and of the site posteriors
  // Gamma categories of the screen (0: none; at least `categories`: none):
  // the same model with fewer categories, whose likelihood costs a fraction
  // of the full one. The burn-in, which only brings the chain near the
  // posterior and tunes the step sizes, runs on it alone; afterwards every
  // proposal must pass it before the full likelihood is computed, in a
  // two-stage acceptance that leaves the sampled posterior exactly the full
  // one.
  int screenCategories = 0;
  // The prior of every branch length (independently, for a prior of one
  // value) and of the gamma shape alpha.
  priorHolder branchPrior{std::make_unique<exponentialPrior>(0.1)};
  priorHolder alphaPrior{std::make_unique<exponentialPrior>(1.0)};
  // The replacement matrices to average over (names of the model table),
  // with equal prior probabilities; empty: the process given to the chain
  // is fixed. The chain starts at the first, whose process it is given.
  std::vector<std::string> matrices;
  moveWeights weights;
  // The parameters of the model the chain's moves sample: "rates" (GTR's
  // exchangeabilities), "freqs" (the frequencies of F81, HKY and GTR
  // without +F), "kappa" (K80, HKY), "pinv" (+I). The chain finds them in its
  // process (modelParametersOf); a caller that lists the moves sets them.
  std::vector<std::string> modelParameters;
  int startInterchanges = 0;  // random interchanges applied to the starting tree, from the chain's own stream
  // Threads of the chain's likelihood engine, the chain's own thread included
  // (pattern blocks; the results do not depend on it).
  int engineThreads = 1;
  // The least work (multiply-adds) of an evaluation that goes to the
  // engine's threads; negative: the engine's default
  // (likelihoodEngine::options::threadedWork). Small evaluations cost more
  // on several threads than on one.
  double engineThreadedWork = -1.0;
  // The engines' memory-saving mode (likelihoodEngine::options::savingLevels):
  // 0 off; L >= 1 recomputes chains of up to L inner nodes with their
  // fathers instead of keeping their partial likelihoods. Same results.
  int savingLevels = 0;
  // Single-precision storage of the engines' partial likelihoods
  // (likelihoodEngine::options::singlePrecision): half their memory, values
  // within float roundings of double.
  bool singlePrecision = false;
};

#endif
