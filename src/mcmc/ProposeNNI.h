#ifndef VANTREL_MCMC_PROPOSENNI_H
#define VANTREL_MCMC_PROPOSENNI_H

#include <vector>

#include "mcmc/Proposal.h"

// Nearest-neighbour interchange: an internal non-root node swaps one of its
// sons with one of its siblings; each moved subtree keeps its branch length.
// The Hastings factor is 1. It has no step size: its calibration line is
// "NNI acc= <rate>" alone.
class ProposeNNI : public Proposal {
public:
  ProposeNNI();
  double proposeNewState(dendrix_v1_0_0::tree& et, double& alpha, ParamProposal kind) override;
  void updateParameters(double /*acceptanceRate*/) override {}
  void calibrate(std::ostream& log) override;

  void swapInternal(dendrix_v1_0_0::tree& et, dendrix_v1_0_0::tree::nodeP node);
  // swapInternal, then the root is brought back to three or more sons.
  void swapRoot(dendrix_v1_0_0::tree& et, dendrix_v1_0_0::tree::nodeP node);

private:
  std::vector<dendrix_v1_0_0::tree::nodeP> _nodes;  // the tree's nodes, reused from step to step
};

#endif
