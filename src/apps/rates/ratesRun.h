#ifndef VANTREL_APPS_RATES_RATESRUN_H
#define VANTREL_APPS_RATES_RATESRUN_H

#include <string>
#include <vector>

#include "apps/rates/ratesOptions.h"
#include "models/modelSpec.h"
#include "models/modelTable.h"
#include "sampler/posteriorRun.h"
#include "sampler/posteriorSettings.h"
#include "sequences/alignmentInput.h"
#include "trees/tree.h"

// The pieces of one vantrel-rates run, in the order the program makes them
// (ratesProgram.cpp): the input, the starting tree, the settings.

// The alignment as read, its model and the sequences the chains see.
struct ratesInput {
  alignmentInput::result read;
  const modelEntry* model = nullptr;  // the model, or the first of the matrices averaged over
  std::vector<const modelEntry*> matrices;  // -m mixed: the matrices averaged over; empty otherwise
  std::string modelText;                    // "LG", "GTR+I", "mixed(JTT, WAG, LG)"
  modelSpec spec;                           // the model as written (entry, +F, +I); unused for mixed
  std::vector<double> frequencies;          // the alignment's, for +F
  bool defaultModel = false;                // no -m: GTR for DNA, LG for protein
  bool nucleotides = false;
  int referenceId = 0;     // the sequence whose residues label the sites
  sequenceContainer1G sc;  // gaps as missing data
};

// The starting tree, what the log says of it, and the notes on what was
// changed in a user's tree.
struct ratesStartTree {
  dendrix_v1_0_0::tree et;
  double alpha = 1.0;  // the chains' starting alpha
  std::string text;
  std::vector<std::string> notes;
};

// The chains' and the run's settings from the options.
struct ratesSettings {
  posteriorSettings chain;
  posteriorRunSettings run;
  bool screened = false;   // a screen of fewer categories judges proposals first
  std::string threadText;  // "4 threads, the likelihood of each on 2"
  std::string treesText;   // how often P.trees holds a tree, and why
};

#endif
