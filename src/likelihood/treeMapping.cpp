/*
 * Flattens a tree into a post-order list of steps and per-id tables, matching leaves to sequences
 * by name. The name index is built once at construction; each call to map then overwrites the
 * results of the call before, reusing their storage. The tables are filled from the finished step
 * list, so they hold for the last mapped tree only.
 */
#include "likelihood/treeMapping.h"

#include "common/errorMsg.h"

using dendrix_v1_0_0::tree;

treeMapping::treeMapping(const sequenceContainer1G& sc) {
  // emplace leaves an existing entry alone, so a repeated name keeps its first id.
  for (const sequence& s : sc) _idOfName.emplace(s.name(), s.id());
}

void treeMapping::map(const tree& et) {
  _nodes = et.getNodesNum();
  _rootId = et.getRoot()->id();
  std::size_t used = 0;
  // Post-order, sons in order, on a stack kept from call to call.
  _walk.clear();
  _walk.emplace_back(et.getRoot(), 0);
  while (!_walk.empty()) {
    const tree::TreeNode* node = _walk.back().first;
    const std::size_t nextSon = _walk.back().second;
    if (nextSon < node->sons.size()) {
      // The position is advanced before the son is pushed, since back() is the son's entry
      // afterwards.
      _walk.back().second = nextSon + 1;
      _walk.emplace_back(node->sons[nextSon], 0);
      continue;
    }
    _walk.pop_back();
    if (used == _order.size()) _order.emplace_back();
    step& s = _order[used++];
    s.nodeId = node->id();
    s.dis2father = node->dis2father();
    s.sons.clear();
    s.seqId = -1;
    if (node->isLeaf()) {
      const auto found = _idOfName.find(node->name());
      // The plain functions look the leaf up as id -1 in the container.
      if (found == _idOfName.end()) errorMsg::reportError("sequenceContainer: there is no sequence with the id -1", 1);
      s.seqId = found->second;
      continue;
    }
    for (int k = 0; k < node->getNumberOfSons(); ++k) s.sons.push_back(node->getSon(k)->id());
  }
  // Drops steps left over from a larger earlier tree.
  _order.resize(used);
  const std::size_t nodes = static_cast<std::size_t>(_nodes);
  _leafSeq.assign(nodes, -1);
  _lengthOf.assign(nodes, 0.0);
  _stepIndex.assign(nodes, 0);
  for (std::size_t i = 0; i < _order.size(); ++i) {
    const step& s = _order[i];
    _leafSeq[static_cast<std::size_t>(s.nodeId)] = s.seqId;
    _lengthOf[static_cast<std::size_t>(s.nodeId)] = s.dis2father;
    _stepIndex[static_cast<std::size_t>(s.nodeId)] = i;
  }
}
