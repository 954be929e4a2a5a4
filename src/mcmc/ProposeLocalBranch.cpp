/*
 * Picks one node at random and redraws the length of the branch above it.
 */
#include "mcmc/ProposeLocalBranch.h"

#include <vector>

#include "common/zorRandom.h"

ProposeLocalBranch::ProposeLocalBranch() : Proposal("local", 0.2, 0.7) { lambda = 0.1; }

double ProposeLocalBranch::proposeNewState(dendrix_v1_0_0::tree& et, double& /*alpha*/, ParamProposal kind) {
  std::vector<dendrix_v1_0_0::tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  double hastings = 1.0;
  // A tree of the root alone has no branch to change.
  if (nodes.size() < 2) return hastings;
  dendrix_v1_0_0::tree::nodeP chosen = nullptr;
  // Drawing again on the root keeps the choice uniform over the other nodes; the size test above
  // ensures there is one to find.
  do {
    chosen = nodes[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(nodes.size())))];
  } while (chosen->father() == nullptr);
  chosen->setDisToFather(proposeNewDist(chosen->dis2father(), hastings, kind, 0.0, 5.0));
  return hastings;
}
