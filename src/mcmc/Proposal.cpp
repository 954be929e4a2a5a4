/*
 * Draws new parameter values and tunes the step size lambda that sets how far they move.
 * proposeNewDist() reads lambda, and calibrate() adjusts it through updateParameters() from the
 * recent acceptance rate, then starts a new count.
 */
#include "mcmc/Proposal.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "common/errorMsg.h"
#include "common/zorRandom.h"

Proposal::Proposal(double lower, double upper) : Proposal(std::string(), lower, upper) {}

Proposal::Proposal(std::string logName, double lower, double upper)
    : lowerAcceptance(lower), upperAcceptance(upper), _logName(std::move(logName)) {
  // Written as a negation so that equal bounds and NaN are rejected as well.
  if (!(lowerAcceptance < upperAcceptance))
    errorMsg::reportError("lowerAcceptance is bigger than upperAcceptance in function Propsal::Propsal", 1);
}

double Proposal::proposeNewDist(double value, double& hastings, ParamProposal kind, double lowerBound,
                                double upperBound) {
  double x = 0.0;
  switch (kind) {
    case MULTIPLIER: {
      const double u = zorRandom::giveUniformFraction();
      // With lambda = 0.1 the factor lies between exp(-0.05) and exp(0.05), about 0.951 to 1.051.
      const double m = std::exp((u - 0.5) * lambda);
      x = value * m;
      hastings = x / value;
      break;
    }
    case SLIDING_WINDOW: {
      // The distance is drawn before the direction; swapping the draws would give other proposals
      // from the same random stream.
      const double d = zorRandom::giveUniformBelow(lambda);
      const double u = zorRandom::giveUniformFraction();
      x = (u - 0.5 > 0.0) ? value + d : value - d;
      hastings = 1.0;
      break;
    }
    case SCALING: {
      const double f = zorRandom::giveUniformBetween(1.0, 1.0 + lambda);
      const double u = zorRandom::giveUniformFraction();
      x = (u - 0.5 > 0.0) ? value * f : value / f;
      hastings = 1.0;
      break;
    }
    default:
      errorMsg::reportError("umknown proposal type in Proposal::proposeNewState()", 1);
  }
  // Folds the overshoot back inside: with an upper bound of 5, 5.3 becomes 4.7.
  if (x > upperBound) x = upperBound - (x - upperBound);
  if (lowerBound > x) x = lowerBound - x + lowerBound;
  // A value of 0 could never leave 0 under MULTIPLIER, and its ratio x / value would be 0 / 0.
  if (x == 0.0) x = 1e-6;
  if (x < 0.0) {
    std::ostringstream note;
    note << "negative distance!!!!! = " << x << '\n';
    _notes->note(note.str());
  }
  return x;
}

// Within the window, limits included, lambda stays and no random number is drawn.
void Proposal::updateLambda(double acceptanceRate) {
  if (acceptanceRate < lowerAcceptance) {
    const double u = zorRandom::giveUniformFraction();
    lambda = (1.0 - u * 0.5) * lambda;
  } else if (acceptanceRate > upperAcceptance) {
    const double u = zorRandom::giveUniformFraction();
    const double candidate = (u + 1.0) * lambda;
    lambda = (candidate <= 1.0) ? candidate : 1.0;
  }
}

void Proposal::calibrate(std::ostream& log) {
  // Too few proposals leave the counts standing, so they add up into the next cycle.
  if (_counters.getRecentProposals() <= 50) return;
  const double a = _counters.getLastAccRate();
  log << _logName << " acc= " << a << lambdaBeforeText() << lambda << " ";
  updateParameters(a);
  log << " lambda after = " << lambda << '\n';
  _counters.zeroCounters();
}

void Proposal::writeSummary(std::ostream& log) const {
  log << _logName << " acc= " << _counters.getTotalAccRate() << '\n';
}
