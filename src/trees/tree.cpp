#include "trees/tree.h"

#include <algorithm>
#include <cassert>
#include <ctime>
#include <fstream>
#include <ios>
#include <utility>

#include "common/logFile.h"
#include "common/someUtil.h"

namespace dendrix_v1_0_0 {

namespace {

// Compares nodes by name: the sons that removeNodeFromSonListOfItsFather
// takes away are those named like the given node.
struct eqNameVLOCAL {
  explicit eqNameVLOCAL(const std::string& name) : _name(name) {}
  bool operator()(const tree::TreeNode* node) const { return node->name() == _name; }

private:
  const std::string& _name;
};

// Pre-order from start (the node, then its sons' subtrees in sons order),
// keeping the nodes that pass keep. An explicit stack keeps deep trees off the
// call stack.
template <class Node, class Keep>
void collectPreOrder(std::vector<Node*>& list, Node* start, Keep keep) {
  list.clear();
  if (start == nullptr) return;
  // One stack per node type, kept from call to call.
  static thread_local std::vector<Node*> pending;
  pending.clear();
  pending.push_back(start);
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (keep(node)) list.push_back(node);
    for (std::size_t k = node->sons.size(); k-- > 0;) pending.push_back(node->sons[k]);
  }
}

bool anyNode(const tree::TreeNode*) { return true; }
bool leafNode(const tree::TreeNode* node) { return node->isLeaf(); }
bool htuNode(const tree::TreeNode* node) { return !node->isLeaf(); }

void writeBlanks(std::ostream& out, long count) {
  for (long i = 0; i < count; ++i) out << ' ';
}

long textLength(const std::string& text) { return static_cast<long>(text.size()); }

}  // namespace

tree::TreeNode::TreeNode(nodeKey, int id) : _id(id) {}

// Construction, copying, destruction.

tree::tree(const tree& other) { copyFrom(other); }

tree& tree::operator=(const tree& other) {
  if (this == &other || other._root == nullptr) return *this;
  copyFrom(other);
  return *this;
}

tree::tree(tree&& other) noexcept { takeOver(other); }

tree& tree::operator=(tree&& other) noexcept {
  if (this == &other || other._root == nullptr) return *this;
  takeOver(other);
  return *this;
}

tree::~tree() = default;

void tree::clear() {
  for (std::unique_ptr<TreeNode>& node : _pool) _spare.push_back(std::move(node));
  _pool.clear();
  _root = nullptr;
  _leaves = 0;
  _nodes = 0;
}

void tree::takeOver(tree& other) noexcept {
  _pool = std::move(other._pool);
  _root = other._root;
  _leaves = other._leaves;
  _nodes = other._nodes;
  other._pool.clear();
  other._root = nullptr;
  other._leaves = 0;
  other._nodes = 0;
}

void tree::copyFrom(const tree& other) {
  clear();
  if (other._root == nullptr) return;
  _pool.reserve(other._pool.size());
  nodeP root = createRootNode();
  root->setName(other._root->name());
  // Pairs of (source node, its copy), visited depth first in sons order so
  // that each node is appended to its copied father in the source's order.
  static thread_local std::vector<std::pair<const TreeNode*, nodeP>> pending;
  pending.clear();
  for (std::size_t k = other._root->sons.size(); k-- > 0;) pending.emplace_back(other._root->sons[k], root);
  while (!pending.empty()) {
    const auto [source, copyFather] = pending.back();
    pending.pop_back();
    nodeP copy = createNode(copyFather, source->id());
    copy->setName(source->name());
    copy->setDisToFather(source->dis2father());
    for (std::size_t k = source->sons.size(); k-- > 0;) pending.emplace_back(source->sons[k], copy);
  }
}

tree::nodeP tree::newNode(int id) {
  if (_spare.empty()) {
    _pool.push_back(std::make_unique<TreeNode>(nodeKey{}, id));
    return _pool.back().get();
  }
  _pool.push_back(std::move(_spare.back()));
  _spare.pop_back();
  nodeP node = _pool.back().get();
  node->sons.clear();
  node->setFather(nullptr);
  node->setID(id);
  node->setName(std::string());
  node->setDisToFather(TREE_NULL);
  return node;
}

void tree::deleteNode(const TreeNode* node) {
  const auto found =
      std::find_if(_pool.begin(), _pool.end(), [node](const std::unique_ptr<TreeNode>& owned) { return owned.get() == node; });
  if (found == _pool.end()) return;
  std::swap(*found, _pool.back());
  _pool.pop_back();
}

// Building.

tree::nodeP tree::createRootNode() {
  clear();
  _root = newNode(0);
  _leaves = 1;
  _nodes = 1;
  return _root;
}

tree::nodeP tree::createNode(nodeP father, int id) {
  assert(father != nullptr);
  nodeP node = newNode(id);
  node->setFather(father);
  if (!father->sons.empty()) ++_leaves;
  father->sons.push_back(node);
  ++_nodes;
  return node;
}

// Queries.

void tree::getAllNodes(std::vector<nodeP>& list, nodeP fromNode) { collectPreOrder(list, fromNode, anyNode); }

void tree::getAllNodes(std::vector<const TreeNode*>& list, const TreeNode* fromNode) const {
  collectPreOrder(list, fromNode, anyNode);
}

void tree::getAllLeaves(std::vector<nodeP>& list, nodeP fromNode) { collectPreOrder(list, fromNode, leafNode); }

void tree::getAllLeaves(std::vector<const TreeNode*>& list, const TreeNode* fromNode) const {
  collectPreOrder(list, fromNode, leafNode);
}

void tree::getAllHTUs(std::vector<nodeP>& list, nodeP fromNode) { collectPreOrder(list, fromNode, htuNode); }

void tree::getAllHTUs(std::vector<const TreeNode*>& list, const TreeNode* fromNode) const {
  collectPreOrder(list, fromNode, htuNode);
}

bool tree::WithBranchLength() const {
  return _root != nullptr && !_root->sons.empty() && _root->sons[0]->dis2father() != TREE_NULL;
}

double tree::lengthBetweenNodes(const TreeNode* a, const TreeNode* b) const {
  if (a->father() == b) return a->dis2father();
  if (b->father() == a) return b->dis2father();
  return TREE_NULL;
}

tree::nodeP tree::getSonOfRootIfRootIsAleaf() {
  return (_root != nullptr && _root->sons.size() == 1) ? _root->sons[0] : nullptr;
}

const tree::TreeNode* tree::getSonOfRootIfRootIsAleaf() const {
  return (_root != nullptr && _root->sons.size() == 1) ? _root->sons[0] : nullptr;
}

// Changes.

void tree::multipleAllBranchesByFactor(double factor) {
  if (_root == nullptr) return;
  std::vector<nodeP> nodes;
  getAllNodes(nodes, _root);
  for (nodeP node : nodes) {
    if (node->father() != nullptr) node->setDisToFather(node->dis2father() * factor);
  }
  _root->setDisToFather(TREE_NULL);
}

void tree::create_names_to_internal_nodes() {
  std::vector<nodeP> htus;
  getAllHTUs(htus, _root);
  int number = 1;
  for (nodeP node : htus) node->setName("N" + int2string(number++));
}

void tree::removeNodeFromSonListOfItsFather(nodeP node) {
  nodeP father = node->father();
  if (father == nullptr) return;
  // The name is copied: node itself may be among the sons removed.
  const std::string name = node->name();
  std::vector<nodeP>& sons = father->sons;
  sons.erase(std::remove_if(sons.begin(), sons.end(), eqNameVLOCAL(name)), sons.end());
}

void tree::rootAt(nodeP node) {
  if (node == nullptr || node == _root) return;
  // The path node = v0, v1, ..., vk = old root; branch i joins v(i) to
  // v(i+1) and keeps v(i)'s length.
  std::vector<nodeP> path{node};
  while (path.back()->father() != nullptr) path.push_back(path.back()->father());
  std::vector<double> lengths;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) lengths.push_back(path[i]->dis2father());
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    nodeP son = path[i];
    nodeP father = path[i + 1];
    std::vector<nodeP>& fatherSons = father->sons;
    fatherSons.erase(std::find(fatherSons.begin(), fatherSons.end(), son));
    son->sons.push_back(father);
    father->setFather(son);
    father->setDisToFather(lengths[i]);
  }
  const int oldRootId = _root->id();
  _root->setID(node->id());
  node->setID(oldRootId);
  node->setFather(nullptr);
  node->setDisToFather(TREE_NULL);
  _root = node;
}

// Writing.

void tree::output(std::ostream& out, TREEformats format, bool withHTU) const {
  if (_root == nullptr) {
    LOG(1, " empty tree ");
    return;
  }
  switch (format) {
    case PHYLIP_TREE:
      outputInPhylipTreeFormat(out, withHTU);
      break;
    case ANCESTOR_TREE:
      outputInAncestorTreeFormat(out, withHTU);
      break;
    case ANCESTORID_TREE:
      outputInAncestorIdTreeFormat(out, withHTU);
      break;
  }
  out << '\n';
}

void tree::output(const std::string& fileName, TREEformats format, bool withHTU) const {
  std::ofstream out(fileName, std::ios::out | std::ios::trunc);
  if (!out) return;
  output(out, format, withHTU);
}

// The general form is "(" the sons of the root ")" ";", the root's own name
// and length never written. A root that is itself a leaf (one son) and
// carries a name is a tree rooted at one of its leaves: the root is written
// as a leaf of length 0 beside its son's subtree, so "(A:0.0,B:0.5);" for
// two leaves. A lone root is written as "(" its name ");".
void tree::outputInPhylipTreeFormat(std::ostream& out, bool withInternalNames) const {
  if (_root == nullptr) return;
  out.setf(std::ios::fixed, std::ios::floatfield);
  if (_root->sons.empty()) {
    out << '(' << _root->name() << ");";
    return;
  }
  out << '(';
  if (_root->sons.size() == 1 && !_root->name().empty()) out << _root->name() << ":0.0,";
  for (std::size_t k = 0; k < _root->sons.size(); ++k) {
    if (k > 0) out << ',';
    print_from(_root->sons[k], out, withInternalNames);
  }
  out << ");";
}

void tree::print_from(const TreeNode* from, std::ostream& out, bool withInternalNames) const {
  out.setf(std::ios::fixed, std::ios::floatfield);
  // Each entry is a node and the index of its next son to write.
  static thread_local std::vector<std::pair<const TreeNode*, std::size_t>> pending;
  pending.clear();
  pending.emplace_back(from, 0);
  while (!pending.empty()) {
    const TreeNode* node = pending.back().first;
    if (node->isLeaf()) {
      out << node->name() << ':' << node->dis2father();
      pending.pop_back();
      continue;
    }
    const std::size_t next = pending.back().second;
    if (next < node->sons.size()) {
      out << (next == 0 ? '(' : ',');
      pending.back().second = next + 1;
      pending.emplace_back(node->sons[next], 0);
      continue;
    }
    out << ')';
    if (withInternalNames) out << node->name();
    out << ':' << node->dis2father();
    pending.pop_back();
  }
}

void tree::outputInAncestorTreeFormat(std::ostream& out, bool distances) const {
  outputInTableFormat(out, distances, false);
}

void tree::outputInAncestorIdTreeFormat(std::ostream& out, bool distances) const {
  outputInTableFormat(out, distances, true);
}

// One row per node, leaves first, then internal nodes, each group in
// pre-order. With w the longest leaf name, the first column (name, and with
// ids "(" id ")") is w + 1 characters wide without ids and w + 6 with them,
// the id counting three characters at most; then the father's name padded to
// 7 characters ("root!" for the root), the length when asked for, and the
// sons' names each after a blank. Longer texts are never cut.
void tree::outputInTableFormat(std::ostream& out, bool distances, bool withIds) const {
  if (_root == nullptr) return;
  std::vector<const TreeNode*> leaves;
  std::vector<const TreeNode*> htus;
  getAllLeaves(leaves, _root);
  getAllHTUs(htus, _root);
  long w = 0;
  for (const TreeNode* leaf : leaves) w = std::max(w, textLength(leaf->name()));
  const long columnWidth = withIds ? w + 6 : w + 1;
  const long headerBlanks = withIds ? w + 2 : w - 3;

  const std::time_t now = std::time(nullptr);
  out << "# created on " << std::ctime(&now);
  out << "name";
  writeBlanks(out, headerBlanks);
  out << "father ";
  if (distances) out << "disance to father    ";
  out << " sons";
  writeBlanks(out, headerBlanks);
  out << '\n';

  const auto writeRow = [&](const TreeNode* node, bool leafRow) {
    out << node->name();
    long used = textLength(node->name());
    if (withIds) {
      const std::string id = int2string(node->id());
      out << '(' << id << ')';
      used += 2 + std::min(3L, textLength(id));
    }
    writeBlanks(out, columnWidth - used);
    if (node->father() != nullptr) {
      out << node->father()->name();
      writeBlanks(out, 7 - textLength(node->father()->name()));
    } else {
      out << "root!";
      writeBlanks(out, leafRow ? 2 : columnWidth - 5);
    }
    if (distances && node->father() != nullptr) out << node->dis2father();
    for (const TreeNode* son : node->sons) out << ' ' << son->name();
    out << '\n';
  };
  for (const TreeNode* leaf : leaves) writeRow(leaf, true);
  for (const TreeNode* htu : htus) writeRow(htu, false);
}

std::ostream& operator<<(std::ostream& out, const tree& et) {
  et.output(out, tree::ANCESTOR_TREE, false);
  return out;
}

}  // namespace dendrix_v1_0_0
