/*
 * Changes a root with two sons into one with more, finds nodes by name and words a branch for
 * messages. The unrooting step relinks nodes directly through their sons lists and father
 * pointers, then brings ids and counters back in line, since relinking updates neither. The
 * lookups and descriptions only read the tree.
 */
#include "trees/treeUtil.h"

#include <algorithm>
#include <vector>

namespace dendrix_v1_0_0 {

namespace {

// The two lengths of the branches that are joined into one; -1.0 (no length)
// adds nothing, and two missing lengths stay missing.
double joinedLength(double first, double second) {
  // The exact comparison works because the marker -1.0 is stored as such, not calculated.
  if (first == tree::TREE_NULL) return second;
  if (second == tree::TREE_NULL) return first;
  return first + second;
}

// One body serves both overloads: with a const Tree and a const Node, getAllNodes resolves to its
// read-only form. An empty tree gives an empty list and so null.
template <class Tree, class Node>
Node* findByName(Tree& et, const std::string& name) {
  std::vector<Node*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  const auto found = std::find_if(nodes.begin(), nodes.end(), [&name](Node* node) { return node->name() == name; });
  return found == nodes.end() ? nullptr : *found;
}

}  // namespace

void rootToUnrootedTree(tree& et) {
  tree::nodeP root = et.getRoot();
  if (root == nullptr || root->getNumberOfSons() != 2) return;
  const bool firstIsLeaf = root->getSon(0)->getNumberOfSons() == 0;
  tree::nodeP removed = firstIsLeaf ? root->getSon(1) : root->getSon(0);
  tree::nodeP kept = firstIsLeaf ? root->getSon(0) : root->getSon(1);
  // Here both sons are leaves, as in (A,B), and there is no inner node to dissolve.
  if (removed->getNumberOfSons() == 0) return;

  kept->setDisToFather(joinedLength(kept->dis2father(), removed->dis2father()));
  // For ((A,B),(C,D)) the node above A and B is removed, and the root's sons become A, (C,D), B.
  std::vector<tree::nodeP>& sons = root->sons;
  *std::find(sons.begin(), sons.end(), removed) = removed->sons.front();
  sons.insert(sons.end(), removed->sons.begin() + 1, removed->sons.end());
  for (tree::nodeP son : sons) son->setFather(root);
  // Only now can the node go: its length and its sons have been taken over, and nothing in the
  // tree links to it.
  et.deleteNode(removed);

  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, root);
  int leaves = 0;
  // The removal leaves a gap in the ids, and tables indexed by id need each one below the node
  // count.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->setID(static_cast<int>(i));
    if (nodes[i]->isLeaf()) ++leaves;
  }
  et._nodes = static_cast<int>(nodes.size());
  et._leaves = leaves;
}

tree::nodeP findNodeByName(tree& et, const std::string& name) { return findByName<tree, tree::TreeNode>(et, name); }

const tree::TreeNode* findNodeByName(const tree& et, const std::string& name) {
  return findByName<const tree, const tree::TreeNode>(et, name);
}

std::string branchDescription(const tree::TreeNode* node) {
  if (node->isLeaf()) return "the branch above the leaf " + node->name();
  std::vector<const tree::TreeNode*> leaves;
  std::vector<const tree::TreeNode*> pending{node};
  while (!pending.empty()) {
    const tree::TreeNode* n = pending.back();
    pending.pop_back();
    if (n->isLeaf()) leaves.push_back(n);
    // Sons are pushed last to first so that the first son is popped first, which keeps the leaves
    // in pre-order.
    for (auto it = n->sons.rbegin(); it != n->sons.rend(); ++it) pending.push_back(*it);
  }
  std::string text = "the branch above the subtree of ";
  for (std::size_t i = 0; i < leaves.size() && i < 3; ++i) text += (i > 0 ? ", " : "") + leaves[i]->name();
  if (leaves.size() > 3) text += " and " + std::to_string(leaves.size() - 3) + " more leaves";
  return text;
}

}  // namespace dendrix_v1_0_0
