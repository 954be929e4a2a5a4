#ifndef VANTREL_CONTROL_INPUTCHECKS_H
#define VANTREL_CONTROL_INPUTCHECKS_H

#include <ostream>
#include <string>

#include "control/VantrelOptions.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"

// What a study needs from its inputs, checked before any long work (the
// simulation, the chains, the estimators) and before any result of an earlier
// run is written over:
// - the model tree (-t): readable, lengths on every branch, every leaf named
//   once;
// - the rates-distribution file, loaded as the simulation loads it;
// - the alignment (-s), read with its format (-q) and model (-m) as the
//   chains read it: every leaf of the tree names one of its sequences, and it
//   has the study's number of columns (its rates are compared position by
//   position with the simulated ones). When -s names the alignment that the
//   study itself simulates, its sequences are the tree's leaves;
// - the reference sequence (-a) is one of the alignment's sequences;
// - the empirical-Bayes estimators need at least 2 categories (-k), and the
//   site posteriors of the chains must fit in this machine's memory.
// Each fault stops the program with a message naming the option or the file
// and the cause (status 1), with the readers' own messages for unreadable
// files. Conditions that leave the run possible but its results poor are
// written to `warnings`: a run that takes no sample, fewer than 4 sequences,
// columns of gaps only. Nothing is drawn from the random generator.
namespace inputChecks {

void checkStudyInputs(VantrelOptions& options, int numPositions, const std::string& simulatedAlignment,
                      const std::string& ratesDistributionFile, const stochasticProcess& studyProcess,
                      const alphabet* studyAlphabet, std::ostream& warnings);

// Bytes of the site posteriors of `chains` chains (and of the estimators) on
// `columns` columns and `categories` categories: measured use with a margin.
double posteriorBytes(int chains, int columns, int categories);

// The physical memory of this machine in bytes (sysconf), 0 when unknown.
double machineMemory();

}  // namespace inputChecks

#endif
