/*
 * Keeps what a move needs besides its proposal: the counts of its decisions, the step size tuned
 * from them, and the multiplier drawn with that step size.
 */
#include "sampler/posteriorMove.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "common/checkpointFile.h"
#include "common/zorRandom.h"

posteriorMove::posteriorMove(std::string name, double stepSize, double targetAcceptance)
    : _name(std::move(name)), _stepSize(stepSize), _target(targetAcceptance) {}

void posteriorMove::record(bool accepted, bool adapting) {
  ++_proposed;
  if (accepted) ++_accepted;
  // Decisions made outside adaptation enter the totals but not the batch, so the step size stays
  // fixed from then on.
  if (!adapting || _stepSize == 0.0) return;
  ++_batchProposed;
  if (accepted) ++_batchAccepted;
  if (_batchProposed < tuningBatch) return;
  const double rate = static_cast<double>(_batchAccepted) / static_cast<double>(_batchProposed);
  // With a target of 0.3, 40 acceptances in 50 give a rate of 0.8 and a factor of exp(1), about
  // 2.72: too many acceptances widen the step, too few narrow it.
  _stepSize = std::clamp(_stepSize * std::exp(2.0 * (rate - _target)), minStepSize, maxStepSize);
  _batchProposed = 0;
  _batchAccepted = 0;
}

double posteriorMove::drawMultiplier(double& logFactor) const {
  logFactor = _stepSize * (zorRandom::giveUniformFraction() - 0.5);
  return std::exp(logFactor);
}

void posteriorMove::save(checkpointWriter& out) const {
  out.putText(_name);
  out.putDouble(_stepSize);
  out.putInt(_proposed);
  out.putInt(_accepted);
  out.putInt(_batchProposed);
  out.putInt(_batchAccepted);
}

void posteriorMove::load(checkpointReader& in) {
  const std::string name = in.getText();
  if (name != _name) in.damaged("the move \"" + name + "\" stands where \"" + _name + "\" was expected");
  _stepSize = in.getDouble();
  _proposed = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "a move's proposals"));
  // The upper limit is the count just read, so proposals must come before acceptances here and in
  // save().
  _accepted = static_cast<long>(in.getInt(0, _proposed, "a move's acceptances"));
  _batchProposed = static_cast<int>(in.getInt(0, tuningBatch, "a move's proposals of its batch"));
  _batchAccepted = static_cast<int>(in.getInt(0, _batchProposed, "a move's acceptances of its batch"));
}
