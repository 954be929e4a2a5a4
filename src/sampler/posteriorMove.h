#ifndef VANTREL_SAMPLER_POSTERIORMOVE_H
#define VANTREL_SAMPLER_POSTERIORMOVE_H

#include <memory>
#include <string>

#include "sampler/posteriorState.h"

class checkpointReader;
class checkpointWriter;

// A move of posteriorChain, whole: its proposal, its undo, its step size and
// the tuning of it, its counts and its name. propose changes the state in
// place and gives the log of the Hastings factor (the ratio of the reverse
// to the forward proposal density, Jacobian included); the chain computes
// likelihood and prior, decides, and on rejection calls restore, which
// brings the state back bit for bit.
//
// Tuning (only while the chain adapts, deterministic): after every
// tuningBatch proposals made while adapting, the step size is multiplied by
// exp(2 (a - target)), a the acceptance rate of that batch, and kept within
// [minStepSize, maxStepSize]. A move without a step size (stepSize() 0) is
// never tuned.
class posteriorMove {
public:
  enum class outcome {
    proposed,   // the state changed; the chain decides
    outside,    // the proposal left the support: nothing changed, rejected
    unchanged,  // no change exists (too small a tree): nothing changed, accepted
  };

  static constexpr int tuningBatch = 50;
  static constexpr double minStepSize = 1e-3;
  static constexpr double maxStepSize = 10.0;

  posteriorMove(std::string name, double stepSize, double targetAcceptance);
  posteriorMove(const posteriorMove&) = default;
  posteriorMove& operator=(const posteriorMove&) = default;
  virtual ~posteriorMove() = default;
  virtual std::unique_ptr<posteriorMove> clone() const = 0;

  virtual outcome propose(posteriorState& s, double& logHastings) = 0;
  virtual void restore(posteriorState& s) = 0;

  // Counts the decision; while adapting, tunes at the end of each batch.
  void record(bool accepted, bool adapting);

  // Whether the move changes every branch's transition matrices at once
  // (the tree length, alpha). The chain's screen judges only the other
  // moves: a change of the whole tree moves a likelihood of fewer gamma
  // categories too far from the full one for the screen to pass the right
  // proposals.
  virtual bool changesEveryBranch() const { return false; }

  const std::string& name() const { return _name; }
  double stepSize() const { return _stepSize; }
  double targetAcceptance() const { return _target; }
  long proposed() const { return _proposed; }
  long accepted() const { return _accepted; }

  // The counts and the tuned step size in a checkpoint (a proposal's undo
  // is not kept: a checkpoint is taken between steps). load() refuses the
  // counts of another move.
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

protected:
  // The multiplier of the continuous moves: exp(stepSize (u - 1/2)), u
  // uniform in [0, 1) from zorRandom; logFactor receives stepSize (u - 1/2).
  double drawMultiplier(double& logFactor) const;

private:
  std::string _name;
  double _stepSize;
  double _target;
  long _proposed = 0;
  long _accepted = 0;
  int _batchProposed = 0;
  int _batchAccepted = 0;
};

#endif
