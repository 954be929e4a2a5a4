#ifndef VANTREL_CONTROL_RUNPARAMETERS_H
#define VANTREL_CONTROL_RUNPARAMETERS_H

#include <string>

#include "mcmc/samplerSettings.h"
#include "models/modelTable.h"
#include "sequences/alignmentFormat.h"

// The command-line parameters of a rate inference, with their defaults, and
// the command line's choices. The command line fills them
// (VantrelOptions derives from this class); the sampler is given only its
// part of them, sampler().
class RunParameters {
public:
  RunParameters() = default;
  RunParameters(const RunParameters&) = default;
  RunParameters& operator=(const RunParameters&) = default;
  virtual ~RunParameters() = default;

  // The sampler's part of the parameters.
  samplerSettings sampler() const;

  std::string treeFile;                  // starting tree of the chains, model tree of the study
  std::string seqFile;                   // alignment
  std::string logFile;                   // stored only
  std::string outDir = "VantrelRes//";   // prefix of every file of the run, ends with "//"
  std::string referenceSeq = "none";     // sequence labelling the report rows; "none": the first
  int logValue = 3;                      // stored only
  alignmentFormat seqInputFormat = alignmentFormat::mase;  // a row of formatTable with -q letters
  const modelEntry* model = &modelTable::modelNamed("JTT");  // substitution model and alphabet
  bool removeGapPositions = false;
  int numberOfChains = 1;
  int numberOfCategories = 16;           // gamma categories of the site-rate posteriors
  int calibrationCycle = 100;            // burn-in steps between calibrations
  int thinning = 10;                     // inference steps between samples
  int stepsBetweenConvergenceChecks = 100;
  int burnInSteps = 10000;
  int inferenceSteps = 100000;
  bool stopIfConverged = false;          // stored only: the convergence stop always applies
  bool useCorrelationTest = false;
  int minInferenceSamples = 1000;
  double minChainsCorrelation = 0.9;
  double convergenceTolerance = 0.01;
  int convergenceSteps = 300;
  bool normalizeRates = true;
  bool collectRates = true;
};

inline samplerSettings RunParameters::sampler() const {
  samplerSettings s;
  s.numberOfChains = numberOfChains;
  s.numberOfCategories = numberOfCategories;
  s.calibrationCycle = calibrationCycle;
  s.thinning = thinning;
  s.stepsBetweenConvergenceChecks = stepsBetweenConvergenceChecks;
  s.burnInSteps = burnInSteps;
  s.inferenceSteps = inferenceSteps;
  s.useCorrelationTest = useCorrelationTest;
  s.minInferenceSamples = minInferenceSamples;
  s.minChainsCorrelation = minChainsCorrelation;
  s.convergenceTolerance = convergenceTolerance;
  s.convergenceSteps = convergenceSteps;
  s.normalizeRates = normalizeRates;
  s.collectRates = collectRates;
  s.outDir = outDir;
  return s;
}

#endif
