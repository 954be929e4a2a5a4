#ifndef VANTREL_MCMC_PROPOSEALPHA_H
#define VANTREL_MCMC_PROPOSEALPHA_H

#include "mcmc/Proposal.h"

// Changes the gamma shape alpha within [0.01, 10]; the tree is not touched.
class ProposeAlpha : public Proposal {
public:
  ProposeAlpha();
  double proposeNewState(dendrix_v1_0_0::tree& et, double& alpha, ParamProposal kind) override;
  void updateParameters(double acceptanceRate) override { updateLambda(acceptanceRate); }
  bool changesTree() const override { return false; }
};

#endif
