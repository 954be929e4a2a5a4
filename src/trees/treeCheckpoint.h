#ifndef VANTREL_TREES_TREECHECKPOINT_H
#define VANTREL_TREES_TREECHECKPOINT_H

#include <vector>

#include "trees/tree.h"

class checkpointReader;
class checkpointWriter;

namespace dendrix_v1_0_0 {

// A tree in a checkpoint exactly as it is in memory: every node in
// pre-order (the node, then its sons' subtrees in sons order) with its id,
// name, length (its bits) and number of sons. The tree read back has the
// same sons order, ids, names and lengths, so every traversal, every draw
// that picks a node by position and every likelihood over it repeat those
// of the tree saved. A node's id identifies it in other saved tables (see
// nodesById).
class treeCheckpoint {
public:
  treeCheckpoint() = delete;

  static void save(checkpointWriter& out, const tree& et);
  // A damaged description (ids out of range or repeated, a count of sons
  // beyond the nodes) stops the program with the reader's message.
  static tree load(checkpointReader& in);

  // The nodes of et by id (null where no node has the id), for ids below
  // getNodesNum().
  static std::vector<tree::nodeP> nodesById(tree& et);
};

}  // namespace dendrix_v1_0_0

#endif
