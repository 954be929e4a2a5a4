#ifndef VANTREL_APPS_STUDY_STUDYOPTIONS_H
#define VANTREL_APPS_STUDY_STUDYOPTIONS_H

#include <cstdint>
#include <string>

#include "apps/common/frontOptions.h"
#include "sampler/moveTable.h"

// The range of --alpha: the gamma code (gammaDistribution) takes shapes from
// 0.01, and its incomplete gamma function converges to its tolerance up to
// shapes near 380.
inline constexpr double smallestAlpha = 0.01;
inline constexpr double largestAlpha = 300.0;

// The parameters of one simulation study of vantrel-study, from its command
// line: the options it shares with vantrel-rates (frontOptions: model,
// categories, seed, threads, chains, steps, quiet) and its own. The values
// are checked by parse (ranges) and by the study (files).
//
// Of the shared options: the model (a model string, modelSpecs::parse: a
// name of the model table, +F) defaults to JTT, the burn-in to 1000
// steps, --max-steps to 100000 and --steps to 10000 (the specified
// sampler's inference steps; the sound sampler makes exactly --steps steps
// after the burn-in only when it is given).
struct studyOptions : frontOptions {
  std::string treeFile;       // the model tree (Newick, every branch with a length); empty with randomTaxa
  int randomTaxa = 0;         // above 0: the model tree is a random tree of this many taxa (randomTree)
  double treeLength = 1.0;    // of the random tree: its branch lengths' sum
  double deathRate = 0.0;     // of the random tree: per unit birth rate; 0: Yule
  double alpha = 1.0;         // gamma shape of the simulated rates
  int positions = 150;        // alignment length
  std::string simModel;       // the model of the simulation when it is not the inference model; empty: the same
  double simKappa = 2.0;      // the simulation's kappa (K80, HKY)
  bool simKappaGiven = false;
  std::string simFreqs;       // the simulation's frequencies, "a,c,g,t"; empty: the model's own (equal for DNA)
  std::string simRates;       // GTR's six exchangeabilities, AC AG AT CG CT GT; empty: all equal
  int simCategories = 0;      // categories of the simulated rates; 0: continuous gamma
  std::int64_t replicate = 0;    // the replicate's seed is zorRandom::streamSeed(seed, replicate)
  std::string mcmc = "sound";    // "sound" or "specified"
  std::string startTree = "nj";  // "nj" or "model"
  bool stepsGiven = false;           // --steps was given (the sound sampler then makes exactly that many)
  std::string branchPrior = "exp:0.1";  // of the sound sampler: every branch length's prior (readPrior's forms)
  std::string alphaPrior = "exp:1";     // and alpha's
  moveWeights weights;                  // of the sound sampler's moves: --weights over the table's defaults
  // The sound sampler's long-run options, as in vantrel-rates but for their
  // defaults, which keep the study as it was: every sample kept, no trees
  // file, the chains from the starting tree as it is.
  std::string start = "nj";     // --start: "ml" (the starting tree improved by maximum likelihood) or "nj"
  double burninFraction = 0.0;  // of each chain's samples, left out of the MCMC's estimates and the stopping rule
  long treeThin = 0;            // above 0: mcmc.trees holds a tree every treeThin samples; 0: no trees file
  bool noTrees = false;         // --no-trees (the default said so)
  std::string outDir;

  studyOptions() {
    model = "JTT";
    burnin = 1000;
    maxSteps = 100000;
    steps = 10000;
  }

  // Reads the command line; --help and --version write their text and end
  // with status 0, a bad command line stops the program with status 1.
  static studyOptions parse(int argc, char** argv);
};

#endif
