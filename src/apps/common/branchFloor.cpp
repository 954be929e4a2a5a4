/*
 * Repairs the branch lengths of a tree in place, in one pass over its nodes, and counts the two
 * kinds of change apart.
 */
#include "apps/common/branchFloor.h"

#include <vector>

lengthRepair floorBranchLengths(dendrix_v1_0_0::tree& et, double missingLength, double shortest) {
  lengthRepair repair;
  std::vector<dendrix_v1_0_0::tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  for (auto* node : nodes) {
    // The root has no father, so it has no branch to repair.
    if (node->isRoot()) continue;
    if (node->dis2father() < 0.0) {
      node->setDisToFather(missingLength);
      ++repair.missing;
    } else if (node->dis2father() < shortest) {
      node->setDisToFather(shortest);
      ++repair.raised;
    }
  }
  return repair;
}
