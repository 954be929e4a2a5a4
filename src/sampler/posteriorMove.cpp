#include "sampler/posteriorMove.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/zorRandom.h"

posteriorMove::posteriorMove(std::string name, double stepSize, double targetAcceptance)
    : _name(std::move(name)), _stepSize(stepSize), _target(targetAcceptance) {}

void posteriorMove::record(bool accepted, bool adapting) {
  ++_proposed;
  if (accepted) ++_accepted;
  if (!adapting || _stepSize == 0.0) return;
  ++_batchProposed;
  if (accepted) ++_batchAccepted;
  if (_batchProposed < tuningBatch) return;
  const double rate = static_cast<double>(_batchAccepted) / static_cast<double>(_batchProposed);
  _stepSize = std::clamp(_stepSize * std::exp(2.0 * (rate - _target)), minStepSize, maxStepSize);
  _batchProposed = 0;
  _batchAccepted = 0;
}

double posteriorMove::drawMultiplier(double& logFactor) const {
  logFactor = _stepSize * (zorRandom::giveUniformFraction() - 0.5);
  return std::exp(logFactor);
}
