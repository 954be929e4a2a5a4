/*
 * Moves alpha in place through proposeNewDist() and hands back the Hastings factor that call sets.
 */
#include "mcmc/ProposeAlpha.h"

ProposeAlpha::ProposeAlpha() : Proposal("alpha", 0.2, 0.7) { lambda = 0.1; }

double ProposeAlpha::proposeNewState(dendrix_v1_0_0::tree& /*et*/, double& alpha, ParamProposal kind) {
  double hastings = 1.0;
  alpha = proposeNewDist(alpha, hastings, kind, 0.01, 10.0);
  return hastings;
}
