#ifndef VANTREL_MCMC_CHAINOUTPUT_H
#define VANTREL_MCMC_CHAINOUTPUT_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "trees/tree.h"

// What a chain records as it runs, handed to whatever the front end attached.
// This base class records nothing: a chain without an attached output writes
// no file. The chain calls, in this order: startingTree (only for a given
// starting tree), start, then per step stepStarts and, at every record,
// record; calibration lines go to log(); phaseEnds closes each burn-in and
// each inference call; finish, called by the front end when the whole run is
// complete, gives the files their names. An output belongs to one chain; two chains that run
// at once must be given outputs that write different files.
class chainOutput {
public:
  chainOutput() = default;
  chainOutput(const chainOutput&) = delete;
  chainOutput& operator=(const chainOutput&) = delete;
  virtual ~chainOutput() = default;

  // The given starting tree, once its branch lengths are complete.
  virtual void startingTree(const dendrix_v1_0_0::tree& /*et*/) {}
  // The chain is ready to step.
  virtual void start() {}
  // The current tree, before a step is made.
  virtual void stepStarts(const dendrix_v1_0_0::tree& /*et*/) {}
  // One record: the steps made, the log-likelihood and alpha.
  virtual void record(int /*step*/, double /*logLikelihood*/, double /*alpha*/) {}
  // The calibration log (the moves' lines, the burn-in summary).
  virtual std::ostream& log() { return _discard; }
  // The end of a burn-in (burnIn true) or an inference call.
  virtual void phaseEnds(bool /*burnIn*/) {}
  // The run is complete: what was written becomes the result. An output
  // destroyed without finish() leaves no result of its own behind.
  virtual void finish() {}

private:
  std::ostream _discard{nullptr};  // no buffer: every write is dropped
};

// Makes the output of chain `index` of a run, whose files start with
// fileBase; MultiChain calls it once per chain.
using chainOutputFactory = std::function<std::unique_ptr<chainOutput>(int index, const std::string& fileBase)>;

#endif
