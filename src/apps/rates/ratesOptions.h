#ifndef VANTREL_APPS_RATESOPTIONS_H
#define VANTREL_APPS_RATESOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "apps/common/frontOptions.h"
#include "sampler/moveTable.h"

// The command line of vantrel-rates: the options it shares with
// vantrel-study, the alignment, and its own.
struct ratesOptions : frontOptions, alignmentOptions {
  // frontOptions' model: empty for LG with amino acids, JC with nucleotides;
  // its steps: >= 0, exactly this many steps after the burn-in.
  std::string tree;       // -t, empty: a neighbour-joining tree
  // --start: "ml" (the tree improved by maximum likelihood) or "nj" (the
  // neighbour-joining tree as it is); empty: ml without -t, the user's tree
  // as given with it.
  std::string start;
  // The priors as readPrior reads them (exp:MEAN, or a bare mean).
  std::string branchPrior = "gammadir:1,0.1,1,1";  // of the branch lengths
  std::string alphaPrior = "exp:1";     // of alpha
  moveWeights weights;  // --weights over the move table's defaults
  double burninFraction = 0.25;  // of the samples, left out of the results and the stopping rule
  long treeThin = 0;             // a tree in P.trees every treeThin samples; 0: chosen from the run's length
  bool noTrees = false;          // no P.trees
  bool fixTree = false;
  // --heated: Metropolis-coupled chains per chain, at the inverse
  // temperatures 1 / (1 + heat i), i = 0 .. heated - 1; 1: none.
  int heated = 1;
  double heat = 0.1;
  std::string prefix;  // empty: the alignment's path
  bool redo = false;
  std::string reference;  // empty: the first sequence
  double memoryGigabytes = 0.0;  // --memory: the most the run may use, in GB (10^9 bytes); 0: no such limit
  std::string precision = "double";  // --precision: of the chains' stored partial likelihoods, "double" or "single"
  int savingLevels = -1;  // --memory-saving: -1 chosen by the memory check (0 unless the run would not fit)
  bool plot = false;
  // --checkpoint-minutes: P.ckp every this many minutes, and on a stop
  // signal or at the time limit; 0: none.
  double checkpointMinutes = 5.0;
  bool resume = false;  // --resume: continue from P.ckp
  // --time-limit as given, and in seconds (0: none): the run stops cleanly
  // before this much time has passed since it started.
  std::string timeLimitText;
  long timeLimitSeconds = 0;
  std::string commandLine;  // the words of the command line, blank-separated
};

// Parses argv. --help and --version print and end the program with status
// 0; a bad command line stops it with status 1 and the parser's message.
ratesOptions parseRatesOptions(int argc, const char* const* argv);

// A duration of --time-limit in seconds: minutes "M", "H:MM" or "H:MM:SS";
// -1 for any other text, and for none at all (0).
long timeLimitSeconds(const std::string& text);

#endif
