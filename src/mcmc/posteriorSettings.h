#ifndef VANTREL_MCMC_POSTERIORSETTINGS_H
#define VANTREL_MCMC_POSTERIORSETTINGS_H

// What posteriorChain needs to know: the number of gamma categories, the
// means of the exponential priors, and the relative weights of the moves
// (each step draws one move with probability weight / sum of weights).
//
// The default weights give the one-branch multiplier about half of the
// steps (a tree of n leaves has 2n - 3 branches, each needs its own moves),
// NNI a third (the topology is the slowest part to mix from a poor start),
// and alpha and the tree length the rest: both are a single value each, and
// the tree-length move mixes the total length that one-branch moves change
// only slowly. SPR is off by default: on 50 simulated taxa its proposals
// (a subtree regrafted on any branch) were accepted 0.14 % of the time and
// left the mixing as it was with the same share of steps given to NNI (see
// bench/README.md); a positive weight turns it on.
struct posteriorSettings {
  int categories = 16;                 // gamma categories of the likelihood and of the site posteriors
  double branchLengthPriorMean = 0.1;  // every branch length ~ exponential with this mean
  double alphaPriorMean = 1.0;         // gamma shape ~ exponential with this mean
  double branchWeight = 8.0;
  double treeLengthWeight = 1.0;
  double nniWeight = 6.0;
  double alphaWeight = 2.0;
  double sprWeight = 0.0;
  int startInterchanges = 0;  // random interchanges applied to the starting tree, from the chain's own stream
  // Threads of the chain's likelihood engine, the chain's own thread included
  // (pattern blocks; the results do not depend on it).
  int engineThreads = 1;
  // The least work (multiply-adds) of an evaluation that goes to the
  // engine's threads; negative: the engine's default
  // (likelihoodEngine::options::threadedWork). Small evaluations cost more
  // on several threads than on one.
  double engineThreadedWork = -1.0;
};

#endif
