#ifndef VANTREL_MCMC_CHAINFILES_H
#define VANTREL_MCMC_CHAINFILES_H

#include <fstream>
#include <sstream>
#include <string>

#include "mcmc/chainOutput.h"

// The files of a chain, as vantrel writes them:
//   fileBase + "_res.txt"   "step\tlikelihood\talpha", then one line per record
//   fileBase + "_Log.txt"   the calibration log
//   fileBase + "_trees.txt" empty
//   currentTreeFile         the current tree (Newick), rewritten before each step
//   startingTreeFile        a given starting tree
// The three fileBase files are opened (truncated) when the chain starts. A
// file that cannot be opened or written stops the program naming it.
//
// The current-tree file stays open: every step overwrites it from offset 0
// and cuts it to the new length, so it holds the same text as if rewritten
// (several chains stepping in turn may share the path). With the reference
// likelihood path (VANTREL_ENGINE=reference) it is rewritten through a fresh
// stream every step instead.
class chainFiles : public chainOutput {
public:
  explicit chainFiles(std::string fileBase, std::string currentTreeFile = "chainTree.txt",
                      std::string startingTreeFile = "initTree.txt");
  ~chainFiles() override;

  // The factory of vantrel's run: chainFiles(fileBase) for every chain.
  static chainOutputFactory factory();

  void startingTree(const dendrix_v1_0_0::tree& et) override;
  void start() override;
  void stepStarts(const dendrix_v1_0_0::tree& et) override;
  void record(int step, double logLikelihood, double alpha) override;
  std::ostream& log() override { return _logFile; }
  void phaseEnds(bool burnIn) override;

private:
  std::string _fileBase;
  std::string _currentTreeFile;
  std::string _startingTreeFile;
  std::ofstream _resFile;
  std::ofstream _logFile;
  std::ofstream _treesFile;
  int _currentTreeFd = -1;
  std::string _currentTreeText;
  std::ostringstream _currentTreeStream;
};

#endif
