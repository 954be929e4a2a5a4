#ifndef VANTREL_TREES_TREEIT_H
#define VANTREL_TREES_TREEIT_H

#include <vector>

#include "trees/tree.h"

namespace dendrix_v1_0_0 {

// Walks over a tree from its root. Each walker keeps the current node and a
// stack of son indices, one entry per level from the root down to the
// current node. The loop is
//   for (node = it.first(); node != nullptr; node = it.next()) ...
// and next() keeps returning null after the last node. The tree's shape must
// not change during a walk.

// Pre-order: a node before its sons, sons in sons order. The nodes may be
// changed.
class treeIterTopDown {
public:
  explicit treeIterTopDown(tree& et) : _tree(et) {}
  tree::nodeP first();
  tree::nodeP next();

private:
  tree& _tree;
  tree::nodeP _current = nullptr;
  std::vector<int> _childCheck;
};

// Pre-order, read only.
class treeIterTopDownConst {
public:
  explicit treeIterTopDownConst(const tree& et) : _tree(et) {}
  const tree::TreeNode* first();
  const tree::TreeNode* next();

private:
  const tree& _tree;
  const tree::TreeNode* _current = nullptr;
  std::vector<int> _childCheck;
};

// Post-order: the sons' subtrees in sons order, then the node; the leftmost
// leaf first and the root last. Read only.
class treeIterDownTopConst {
public:
  explicit treeIterDownTopConst(const tree& et) : _tree(et) {}
  const tree::TreeNode* first();
  const tree::TreeNode* next();

private:
  const tree& _tree;
  const tree::TreeNode* _current = nullptr;
  std::vector<int> _childCheck;
};

}  // namespace dendrix_v1_0_0

#endif
