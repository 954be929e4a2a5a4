#ifndef VANTREL_MCMC_SAMPLERSETTINGS_H
#define VANTREL_MCMC_SAMPLERSETTINGS_H

#include <string>

// What the sampler (Chain, MultiChain) needs to know about a run, with the
// program's defaults. A front end fills it from its own parameters.
struct samplerSettings {
  int numberOfChains = 1;
  int numberOfCategories = 16;           // gamma categories of the site-rate posteriors
  int calibrationCycle = 100;            // burn-in steps between calibrations
  int thinning = 10;                     // steps between records and samples
  int burnInSteps = 10000;
  int inferenceSteps = 100000;
  // Convergence: the chains advance in blocks of stepsBetweenConvergenceChecks
  // steps; once every chain holds minInferenceSamples samples, they stop when
  // the rates averaged over the chains have stayed within convergenceTolerance
  // of a reference for convergenceSteps steps (and, with useCorrelationTest,
  // every two chains' rates correlate by at least minChainsCorrelation).
  int stepsBetweenConvergenceChecks = 100;
  int minInferenceSamples = 1000;
  double convergenceTolerance = 0.01;
  int convergenceSteps = 300;
  bool useCorrelationTest = false;
  double minChainsCorrelation = 0.9;
  bool normalizeRates = true;            // each sample's rates scaled to mean 1
  bool collectRates = true;              // site-rate posteriors accumulated at every sample
  std::string outDir = "VantrelRes//";   // prefix of the chains' file names (MultiChain::getChainsFileNames)
};

#endif
