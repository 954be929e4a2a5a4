#ifndef VANTREL_MCMC_PROPOSAL_H
#define VANTREL_MCMC_PROPOSAL_H

#include <ostream>
#include <string>

#include "common/progressSink.h"
#include "mcmc/Counters.h"
#include "trees/tree.h"

// A move of the Markov chain, whole: the proposal, its step size lambda, its
// acceptance window, its proposal and acceptance counts, its name in the log
// and the form of its log lines. It changes one part of the chain's state (a
// tree with branch lengths, or the gamma shape alpha) and returns the
// Hastings factor of the change; it computes no likelihood (the chain
// decides and counts). Continuous moves share proposeNewDist with the step
// size lambda, which calibrate tunes from the move's recent acceptance rate.
class Proposal {
public:
  enum ParamProposal { MULTIPLIER = 0, SLIDING_WINDOW = 1, SCALING = 2 };

  Proposal(double lowerAcceptance, double upperAcceptance);
  Proposal(std::string logName, double lowerAcceptance, double upperAcceptance);
  Proposal(const Proposal&) = default;
  Proposal& operator=(const Proposal&) = default;
  virtual ~Proposal() = default;

  // Proposes on et (a copy of the chain's tree, for a move that changesTree)
  // or on alpha; returns the Hastings factor.
  virtual double proposeNewState(dendrix_v1_0_0::tree& et, double& alpha, ParamProposal kind) = 0;
  virtual void updateParameters(double acceptanceRate) = 0;
  // True for a move of the tree, false for a move of alpha alone.
  virtual bool changesTree() const { return true; }

  // A new value from v, reflected into [lowerBound, upperBound]:
  //   MULTIPLIER      v * exp((u - 0.5) * lambda), hastings = new / v
  //   SLIDING_WINDOW  v +/- d, d uniform in [0, lambda), hastings = 1
  //   SCALING         v * f or v / f, f uniform in [1, 1 + lambda), hastings = 1
  // A negative result is told to the notes sink ("negative distance!!!!! = x").
  virtual double proposeNewDist(double value, double& hastings, ParamProposal kind, double lowerBound,
                                double upperBound);

  // The end of a calibration cycle: when the move was proposed more than 50
  // times since the last calibration, writes its line to log, tunes it
  // (updateParameters) and zeroes its recent counts. A continuous move
  // writes "<name> acc= <rate><before><lambda> " before tuning and
  // " lambda after = <lambda>" after it, <before> being lambdaBeforeText().
  virtual void calibrate(std::ostream& log);
  // The line of the burn-in summary: "<name> acc= <rate over the phase>".
  void writeSummary(std::ostream& log) const;

  double getLambda() const { return lambda; }
  double getLowerAcceptance() const { return lowerAcceptance; }
  double getUpperAcceptance() const { return upperAcceptance; }
  const std::string& getLogName() const { return _logName; }
  Counters& counters() { return _counters; }
  const Counters& counters() const { return _counters; }
  // Where the move's notes go (silent until set); the sink must outlive the move.
  void setNotes(progressSink& notes) { _notes = &notes; }

protected:
  // The common rule of the continuous moves: shrink lambda by a factor in
  // (0.5, 1] below the acceptance window, grow it by a factor in [1, 2) (at
  // most to 1) above it.
  void updateLambda(double acceptanceRate);
  virtual const char* lambdaBeforeText() const { return " lambda before = "; }

  double lowerAcceptance;
  double upperAcceptance;
  double lambda = 0.1;

private:
  std::string _logName;
  Counters _counters;
  progressSink* _notes = &silentProgress();
};

#endif
