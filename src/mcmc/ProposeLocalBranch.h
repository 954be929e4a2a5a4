#ifndef VANTREL_MCMC_PROPOSELOCALBRANCH_H
#define VANTREL_MCMC_PROPOSELOCALBRANCH_H

#include "mcmc/Proposal.h"

// Changes the length of one branch, above a uniformly drawn non-root node,
// within [0, 5].
class ProposeLocalBranch : public Proposal {
public:
  ProposeLocalBranch();
  double proposeNewState(dendrix_v1_0_0::tree& et, double& alpha, ParamProposal kind) override;
  void updateParameters(double acceptanceRate) override { updateLambda(acceptanceRate); }
};

#endif
