#ifndef VANTREL_TREES_TREEUTIL_H
#define VANTREL_TREES_TREEUTIL_H

#include <string>

#include "trees/tree.h"

namespace dendrix_v1_0_0 {

// Turns a root with exactly two sons, at least one of them internal, into a
// root with three or more sons. The son to remove, x, is the second son when
// the first is a leaf, otherwise the first; the other son y takes over x's
// branch (its length becomes the sum of both, a missing length counting as
// none), x's first son takes x's place among the root's sons and x's other
// sons follow at the end. After the removal the nodes are renumbered 0, 1, 2,
// ... in pre-order and the counters set to the true counts, so every id stays
// below the node count. Any other tree is left unchanged.
void rootToUnrootedTree(tree& et);

// The first node in pre-order whose name is exactly name, or null.
tree::nodeP findNodeByName(tree& et, const std::string& name);
const tree::TreeNode* findNodeByName(const tree& et, const std::string& name);

// The branch above node as a user finds it in a tree file, for messages:
// "the branch above the leaf A", or "the branch above the subtree of A, B,
// C and 4 more leaves" (its first three leaves in pre-order).
std::string branchDescription(const tree::TreeNode* node);

}  // namespace dendrix_v1_0_0

#endif
