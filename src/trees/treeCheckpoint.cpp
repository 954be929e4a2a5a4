/*
 * Writes a tree as a flat pre-order list and rebuilds it from that list, using the stored number
 * of sons in place of brackets. Both directions depend on the same field order: the node count,
 * then id, name, length and number of sons for each node. Loading keeps a stack of fathers that
 * still need sons, so the shape follows from the counts alone.
 */
#include "trees/treeCheckpoint.h"

#include <limits>
#include <string>
#include <utility>

#include "common/checkpointFile.h"

namespace dendrix_v1_0_0 {

void treeCheckpoint::save(checkpointWriter& out, const tree& et) {
  out.section("tree");
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  out.putInt(static_cast<std::int64_t>(nodes.size()));
  for (const tree::TreeNode* node : nodes) {
    out.putInt(node->id());
    out.putText(node->name());
    out.putDouble(node->dis2father());
    out.putInt(node->getNumberOfSons());
  }
}

tree treeCheckpoint::load(checkpointReader& in) {
  in.section("tree");
  const std::int64_t count = in.getInt(1, std::numeric_limits<int>::max(), "the nodes of a tree");
  tree et;
  std::vector<bool> seen;
  // Fathers still waiting for sons, each with the number it still needs;
  // the last one gets the next node (pre-order).
  std::vector<std::pair<tree::nodeP, std::int64_t>> open;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t id = in.getInt(0, count - 1, "a node's id");
    // Runs in the first pass only, after one id has been read; from then on the size equals count.
    if (seen.size() < static_cast<std::size_t>(count)) seen.assign(static_cast<std::size_t>(count), false);
    if (seen[static_cast<std::size_t>(id)]) in.damaged("the node id " + std::to_string(id) + " comes twice");
    seen[static_cast<std::size_t>(id)] = true;
    const std::string name = in.getText();
    const double length = in.getDouble();
    // At most the nodes still to come: with 5 nodes the root (k = 0) can have up to 4 sons, and
    // the last node must have 0.
    const std::int64_t sons = in.getInt(0, count - 1 - k, "a node's sons");
    tree::nodeP node = nullptr;
    if (k == 0) {
      node = et.createRootNode();
      // createRootNode gives id 0, but a saved root may have another id.
      node->setID(static_cast<int>(id));
    } else {
      while (!open.empty() && open.back().second == 0) open.pop_back();
      // For the son counts 1, 0, 0 the root is used up after the second node, so the third has no
      // father.
      if (open.empty()) in.damaged("a tree's nodes outnumber its branches");
      --open.back().second;
      node = et.createNode(open.back().first, static_cast<int>(id));
    }
    node->setName(name);
    node->setDisToFather(length);
    if (sons > 0) open.emplace_back(node, sons);
  }
  // Fathers with 0 left may still be on the stack, because they are popped only when another node
  // arrives.
  for (const auto& [node, left] : open)
    if (left != 0) in.damaged("a tree's node lacks " + std::to_string(left) + " of its sons");
  return et;
}

std::vector<tree::nodeP> treeCheckpoint::nodesById(tree& et) {
  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::vector<tree::nodeP> byId(static_cast<std::size_t>(et.getNodesNum()), nullptr);
  for (const tree::nodeP node : nodes) {
    const auto id = static_cast<std::size_t>(node->id());
    if (id >= byId.size()) byId.resize(id + 1, nullptr);
    byId[id] = node;
  }
  return byId;
}

}  // namespace dendrix_v1_0_0
