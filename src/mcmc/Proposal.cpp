#include "mcmc/Proposal.h"

#include <cmath>
#include <iostream>

#include "common/errorMsg.h"
#include "common/zorRandom.h"

Proposal::Proposal(double lower, double upper) : lowerAcceptance(lower), upperAcceptance(upper) {
  if (!(lowerAcceptance < upperAcceptance))
    errorMsg::reportError("lowerAcceptance is bigger than upperAcceptance in function Propsal::Propsal", 1);
}

double Proposal::proposeNewDist(double value, double& hastings, ParamProposal kind, double lowerBound,
                                double upperBound) {
  double x = 0.0;
  switch (kind) {
    case MULTIPLIER: {
      const double u = zorRandom::giveUniformFraction();
      const double m = std::exp((u - 0.5) * lambda);
      x = value * m;
      hastings = x / value;
      break;
    }
    case SLIDING_WINDOW: {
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
  if (x > upperBound) x = upperBound - (x - upperBound);
  if (lowerBound > x) x = lowerBound - x + lowerBound;
  if (x == 0.0) x = 1e-6;
  if (x < 0.0) std::cout << "negative distance!!!!! = " << x << '\n';
  return x;
}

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
