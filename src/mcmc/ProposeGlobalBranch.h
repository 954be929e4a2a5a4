#ifndef VANTREL_MCMC_PROPOSEGLOBALBRANCH_H
#define VANTREL_MCMC_PROPOSEGLOBALBRANCH_H

#include <vector>

#include "mcmc/Proposal.h"

// Changes every branch length of the tree, each by its own draws, within
// [0, 5]; returns the product of the per-branch Hastings factors. Its
// calibration line reads " lambda before= " (no blank before the "=").
class ProposeGlobalBranch : public Proposal {
public:
  ProposeGlobalBranch();
  double proposeNewState(dendrix_v1_0_0::tree& et, double& alpha, ParamProposal kind) override;
  void updateParameters(double acceptanceRate) override { updateLambda(acceptanceRate); }

protected:
  const char* lambdaBeforeText() const override { return " lambda before= "; }

private:
  std::vector<dendrix_v1_0_0::tree::nodeP> _nodes;  // the tree's nodes, reused from step to step
};

#endif
