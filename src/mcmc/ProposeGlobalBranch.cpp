/*
 * Walks the whole tree and redraws the length above each node, multiplying up the factors.
 */
#include "mcmc/ProposeGlobalBranch.h"

#include <vector>

ProposeGlobalBranch::ProposeGlobalBranch() : Proposal("global", 0.2, 0.7) { lambda = 0.1; }

double ProposeGlobalBranch::proposeNewState(dendrix_v1_0_0::tree& et, double& /*alpha*/, ParamProposal kind) {
  std::vector<dendrix_v1_0_0::tree::nodeP>& nodes = _nodes;
  et.getAllNodes(nodes, et.getRoot());
  double total = 1.0;
  for (dendrix_v1_0_0::tree::nodeP node : nodes) {
    // The root has no branch above it; a tree of the root alone therefore returns 1.
    if (node->father() == nullptr) continue;
    double hastings = 1.0;
    node->setDisToFather(proposeNewDist(node->dis2father(), hastings, kind, 0.0, 5.0));
    total *= hastings;
  }
  return total;
}
