#ifndef VANTREL_TESTS_TREES_TREETESTSUPPORT_H
#define VANTREL_TESTS_TREES_TREETESTSUPPORT_H

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "trees/tree.h"

namespace treesTest {

using dendrix_v1_0_0::tree;

// A tree read from Newick text the way a tree file is read: parsed, then the
// internal nodes named N1, N2, ... in pre-order.
inline tree fromNewick(const std::string& text) {
  tree et;
  std::istringstream in(text);
  et.readPhylipTreeTopology(in);
  et.create_names_to_internal_nodes();
  return et;
}

// The Newick text that tree::output writes, without its line end.
inline std::string newick(const tree& et, bool withInternalNames = false, int precision = 6) {
  std::ostringstream out;
  out.precision(precision);
  et.output(out, tree::PHYLIP_TREE, withInternalNames);
  std::string text = out.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

inline std::vector<std::string> names(const std::vector<const tree::TreeNode*>& nodes) {
  std::vector<std::string> result;
  for (const tree::TreeNode* node : nodes) result.push_back(node->name());
  return result;
}

inline std::vector<int> ids(const std::vector<const tree::TreeNode*>& nodes) {
  std::vector<int> result;
  for (const tree::TreeNode* node : nodes) result.push_back(node->id());
  return result;
}

// Path lengths between every two nodes without sons, keyed by their names in
// alphabetical order; computed by walking up to the common ancestor.
inline std::map<std::pair<std::string, std::string>, double> leafDistances(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::vector<const tree::TreeNode*> tips;
  for (const tree::TreeNode* node : nodes) {
    if (node->getNumberOfSons() == 0 || (node->isRoot() && node->getNumberOfSons() == 1)) tips.push_back(node);
  }
  const auto toAncestors = [](const tree::TreeNode* node) {
    std::map<const tree::TreeNode*, double> depth;
    double sum = 0.0;
    for (; node != nullptr; node = node->father()) {
      depth[node] = sum;
      if (node->father() != nullptr) sum += node->dis2father();
    }
    return depth;
  };
  std::map<std::pair<std::string, std::string>, double> result;
  for (std::size_t a = 0; a < tips.size(); ++a) {
    const auto up = toAncestors(tips[a]);
    for (std::size_t b = a + 1; b < tips.size(); ++b) {
      double sum = 0.0;
      const tree::TreeNode* node = tips[b];
      while (up.find(node) == up.end()) {
        sum += node->dis2father();
        node = node->father();
      }
      const std::string& x = tips[a]->name();
      const std::string& y = tips[b]->name();
      result[x < y ? std::make_pair(x, y) : std::make_pair(y, x)] = sum + up.at(node);
    }
  }
  return result;
}

// The splits of an unrooted tree: for every branch, the sorted names of the
// leaves on the side that does not hold the alphabetically first leaf.
inline std::set<std::set<std::string>> splits(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::set<std::string> all;
  std::map<const tree::TreeNode*, std::set<std::string>> below;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const tree::TreeNode* node = *it;
    if (node->getNumberOfSons() == 0) {
      below[node].insert(node->name());
      all.insert(node->name());
    }
    for (const tree::TreeNode* son : node->sons) below[node].insert(below[son].begin(), below[son].end());
  }
  std::set<std::set<std::string>> result;
  for (const tree::TreeNode* node : nodes) {
    if (node->isRoot()) continue;
    std::set<std::string> side = below[node];
    if (side.count(*all.begin()) != 0) {
      std::set<std::string> other;
      for (const std::string& name : all) {
        if (side.count(name) == 0) other.insert(name);
      }
      side = other;
    }
    if (side.size() > 1 && side.size() + 1 < all.size()) result.insert(side);
  }
  return result;
}

}  // namespace treesTest

#endif
