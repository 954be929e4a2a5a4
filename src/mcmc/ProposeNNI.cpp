#include "mcmc/ProposeNNI.h"

#include <algorithm>
#include <vector>

#include "common/zorRandom.h"
#include "trees/treeUtil.h"

using dendrix_v1_0_0::tree;

namespace {

bool isInternalNonRoot(const tree::nodeP node) {
  return node->getNumberOfSons() > 0 && node->father() != nullptr;
}

// Moves child from its father's sons to the end of newFather's sons. The
// child is detached by identity, so nodes that share a name cannot make it
// take away more than the one node.
void moveUnder(tree::nodeP child, tree::nodeP newFather) {
  std::vector<tree::nodeP>& oldSons = child->father()->sons;
  oldSons.erase(std::find(oldSons.begin(), oldSons.end(), child));
  child->setFather(newFather);
  newFather->sons.push_back(child);
}

}  // namespace

ProposeNNI::ProposeNNI() : Proposal("NNI", 0.2, 0.7) {}

void ProposeNNI::calibrate(std::ostream& log) {
  Counters& recent = counters();
  if (recent.getRecentProposals() <= 50) return;
  log << "NNI acc= " << recent.getLastAccRate() << '\n';
  updateParameters(recent.getLastAccRate());
  recent.zeroCounters();
}

double ProposeNNI::proposeNewState(tree& et, double& /*alpha*/, ParamProposal /*kind*/) {
  std::vector<tree::nodeP>& nodes = _nodes;
  et.getAllNodes(nodes, et.getRoot());
  // Without an internal node other than the root (three leaves or fewer) no
  // interchange exists: the tree is proposed unchanged and nothing is drawn.
  if (std::none_of(nodes.begin(), nodes.end(), isInternalNonRoot)) return 1.0;
  tree::nodeP chosen = nullptr;
  do {
    chosen = nodes[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(nodes.size())))];
  } while (!isInternalNonRoot(chosen));
  // A node that is its father's only son has no sibling to swap with.
  if (chosen->father()->getNumberOfSons() < 2) return 1.0;
  if (chosen->father()->father() == nullptr) {
    swapRoot(et, chosen);
  } else {
    swapInternal(et, chosen);
  }
  return 1.0;
}

void ProposeNNI::swapInternal(tree& /*et*/, tree::nodeP node) {
  tree::nodeP father = node->father();
  tree::nodeP sibling = nullptr;
  do {
    sibling = father->getSon(zorRandom::giveUniformIndex(father->getNumberOfSons()));
  } while (sibling == node);
  tree::nodeP son = node->getSon(zorRandom::giveUniformIndex(node->getNumberOfSons()));
  moveUnder(sibling, node);
  moveUnder(son, father);
}

void ProposeNNI::swapRoot(tree& et, tree::nodeP node) {
  swapInternal(et, node);
  dendrix_v1_0_0::rootToUnrootedTree(et);
}
