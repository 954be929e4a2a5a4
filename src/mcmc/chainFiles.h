#ifndef VANTREL_MCMC_CHAINFILES_H
#define VANTREL_MCMC_CHAINFILES_H

#include <memory>
#include <sstream>
#include <string>

#include "common/outputFile.h"

#include "mcmc/chainOutput.h"

// The files of a chain, as vantrel writes them:
//   fileBase + "_res.txt"   "step\tlikelihood\talpha", then one line per record
//   fileBase + "_Log.txt"   the calibration log
//   fileBase + "_trees.txt" empty
//   currentTreeFile         the current tree (Newick), rewritten before each step
//   startingTreeFile        a given starting tree
// The three fileBase files are results: the chain streams them into
// temporary files beside them (outputFile) from its start, and finish(), at
// the end of the whole run, gives them their names; a chain that goes away
// without finish() removes them and leaves earlier files of those names as
// they were. A file that cannot be opened or written stops the program
// naming it.
//
// The current-tree file is a working file and stays open: every step
// overwrites it from offset 0 and cuts it only when the new text is shorter
// than the file, so it holds the same text as if rewritten (several chains
// stepping in turn may share the path). With the reference likelihood path
// (VANTREL_ENGINE=reference) it is rewritten through a fresh stream every
// step instead.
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
  std::ostream& log() override { return _logFile ? _logFile->stream() : _unopened; }
  void phaseEnds(bool burnIn) override;
  void finish() override;

private:
  std::string _fileBase;
  std::string _currentTreeFile;
  std::string _startingTreeFile;
  std::unique_ptr<outputFile> _resFile;
  std::unique_ptr<outputFile> _logFile;
  std::unique_ptr<outputFile> _treesFile;
  std::ostream _unopened{nullptr};  // the log before start(): writes are dropped
  int _currentTreeFd = -1;
  std::string _currentTreeText;
  std::ostringstream _currentTreeStream;
};

#endif
