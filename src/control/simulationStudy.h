#ifndef VANTREL_CONTROL_SIMULATIONSTUDY_H
#define VANTREL_CONTROL_SIMULATIONSTUDY_H

#include <string>

#include "common/definitions.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// One simulation study: rates and an alignment simulated along the model tree
// (-t), the MCMC rate inference on the alignment named by -s, empirical-Bayes
// rates on a neighbour-joining tree and on the model tree, and the
// correlation of each estimate with the simulated rates in comparison.txt.
// Everything the study writes goes under Runs//Nov17_1.0Alpha_6Tree.

// The directories of the simulated alignment and of the simulated rates, set
// by createOutputDirectories.
extern std::string dirMSA;
extern std::string dirSimRates;

// Creates the study directory inside the existing "Runs" and its msa,
// simRates and BayesRates folders; returns the study directory.
std::string createOutputDirectories();

// Simulates numPositions rates (24 equally likely gamma categories of shape
// alpha, scaled to mean 1) and an alignment along modelTree, writes them to
// msaFile (mase) and ratesFile, and returns the rates.
Vdouble produceSimulationRatesAndMSA(int numPositions, double alpha, dendrix_v1_0_0::tree& modelTree,
                                     stochasticProcess* sp, alphabet* alph, std::string msaFile,
                                     std::string ratesFile);

// The neighbour-joining tree of the maximum-likelihood pairwise distances.
dendrix_v1_0_0::tree getNJtree(sequenceContainer1G& sc, stochasticProcess* sp);

// The whole study on 150 simulated positions; returns the process's exit
// status.
int runSimulationStudy(int argc, char** argv);

// The same study on numPositions simulated positions (the benchmarks use it
// on larger alignments); -s must name an alignment of that many columns.
int runSimulationStudy(int argc, char** argv, int numPositions);

#endif
