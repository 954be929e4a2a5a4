#include "trees/treeIt.h"

namespace dendrix_v1_0_0 {

namespace {

// Pre-order step. With k the index on top of the stack: when the current
// node has a son k, that son becomes current (the top index grows to k + 1
// and a 0 is pushed for the son's own sons); otherwise the walk climbs to the
// father and pops, until the stack is empty.
template <class Node>
Node* preOrderNext(Node*& current, std::vector<int>& childCheck) {
  while (!childCheck.empty()) {
    const int k = childCheck.back();
    if (k < current->getNumberOfSons()) {
      current = current->getSon(k);
      childCheck.back() = k + 1;
      childCheck.push_back(0);
      return current;
    }
    current = current->father();
    childCheck.pop_back();
  }
  return nullptr;
}

// Post-order step, with the same stack. While the top index k is below the
// number of sons m, the walk descends into son k; at k = m the node is
// returned (and the index set to m + 1); past m the walk climbs to the father,
// whose top index then grows by one. At the root nothing is left.
template <class Node>
Node* postOrderNext(Node*& current, std::vector<int>& childCheck) {
  if (current == nullptr || childCheck.empty()) return nullptr;
  for (;;) {
    const int k = childCheck.back();
    const int m = current->getNumberOfSons();
    if (k < m) {
      current = current->getSon(k);
      childCheck.push_back(0);
    } else if (k == m) {
      childCheck.back() = m + 1;
      return current;
    } else {
      if (current->father() == nullptr) return nullptr;
      current = current->father();
      childCheck.pop_back();
      ++childCheck.back();
    }
  }
}

template <class Node>
Node* start(Node* root, Node*& current, std::vector<int>& childCheck) {
  current = root;
  childCheck.clear();
  if (root != nullptr) childCheck.push_back(0);
  return root;
}

}  // namespace

tree::nodeP treeIterTopDown::first() { return start(_tree.getRoot(), _current, _childCheck); }

tree::nodeP treeIterTopDown::next() { return preOrderNext(_current, _childCheck); }

const tree::TreeNode* treeIterTopDownConst::first() { return start(_tree.getRoot(), _current, _childCheck); }

const tree::TreeNode* treeIterTopDownConst::next() { return preOrderNext(_current, _childCheck); }

const tree::TreeNode* treeIterDownTopConst::first() {
  start(_tree.getRoot(), _current, _childCheck);
  return next();
}

const tree::TreeNode* treeIterDownTopConst::next() { return postOrderNext(_current, _childCheck); }

}  // namespace dendrix_v1_0_0
