#ifndef VANTREL_CONTROL_VANTREL_H
#define VANTREL_CONTROL_VANTREL_H

#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "common/progressSink.h"
#include "control/VantrelOptions.h"
#include "mcmc/MultiChain.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// One complete Bayesian inference of site-specific rates: the banner and the
// parameter echo on standard output, the alignment, the model, the starting
// tree (when given), the chains, and the rate report written to the options'
// report stream. Construction only keeps the options (by reference: they
// must outlive the object); run() does the inference, and the finished
// chains stay readable afterwards.
//
// vantrel's chains write their files (chainFiles) and tell their progress on
// standard output.
class Vantrel {
public:
  explicit Vantrel(VantrelOptions& options);
  Vantrel(const Vantrel&) = delete;
  Vantrel& operator=(const Vantrel&) = delete;
  virtual ~Vantrel();

  // The inference; its files (the chains' files and the rate report) stay
  // under their temporary names until commitResults(). A SIGINT or SIGTERM
  // (interruption) ends the chains at their next step; run() then returns
  // without a report, and the caller ends the program.
  void run();
  // The run is complete: the chains' files and the report get their names.
  void commitResults();
  std::ostream& printRunInfo(std::ostream& out) const;
  void printOptionParameters() const;
  void getStartingSequenceData();
  void getStartingStochasticProcess();
  void printRates();

  const sequenceContainer1G& getSequenceData() const { return sequenceData; }
  const stochasticProcess& getProcess() const { return *process; }

  VantrelOptions& options;
  std::unique_ptr<MultiChain> chains;

private:
  streamSink chainProgress{std::cout};
  sequenceContainer1G sequenceData;
  dendrix_v1_0_0::tree userTree;
  std::unique_ptr<stochasticProcess> process;
  std::unique_ptr<alphabet> seqAlphabet;
};

// Stops the program when path names a directory: an input file was expected.
void refuseDirectory(const std::string& path, const std::string& what);

#endif
