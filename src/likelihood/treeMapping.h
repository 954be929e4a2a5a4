#ifndef VANTREL_LIKELIHOOD_TREEMAPPING_H
#define VANTREL_LIKELIHOOD_TREEMAPPING_H

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// A tree as the likelihood engine walks it: its nodes in post-order (sons in
// order before their father, the root last), each with its sons' ids, the
// sequence of a leaf and its branch length, and per node id the same facts
// for direct lookup. Leaves are matched with the alignment's sequences by
// name (the first sequence of a name in list order, as the container's
// lookup finds it). The step list and the per-id tables are reused from one
// tree to the next.
class treeMapping {
public:
  struct step {
    int nodeId;
    int seqId;  // the sequence of a leaf, -1 for an inner node
    double dis2father;
    std::vector<int> sons;
  };

  explicit treeMapping(const sequenceContainer1G& sc);

  // Maps `et`. A leaf that names no sequence of the alignment stops the
  // program with the message and status of the container's lookup of a
  // missing id (-1), as the plain functions stop.
  void map(const dendrix_v1_0_0::tree& et);

  const std::vector<step>& order() const { return _order; }
  int nodes() const { return _nodes; }
  int root() const { return _rootId; }
  // Per node id: the sequence of a leaf (-1 otherwise) and the branch length.
  int leafSeq(int nodeId) const { return _leafSeq[static_cast<std::size_t>(nodeId)]; }
  double length(int nodeId) const { return _lengthOf[static_cast<std::size_t>(nodeId)]; }
  // The step of node nodeId, and its sons (none for a leaf).
  const step& stepOf(int nodeId) const { return _order[_stepIndex[static_cast<std::size_t>(nodeId)]]; }
  const std::vector<int>& sons(int nodeId) const { return stepOf(nodeId).sons; }

private:
  std::unordered_map<std::string, int> _idOfName;
  std::vector<step> _order;
  std::vector<std::pair<const dendrix_v1_0_0::tree::TreeNode*, std::size_t>> _walk;
  std::vector<int> _leafSeq;
  std::vector<double> _lengthOf;
  std::vector<std::size_t> _stepIndex;  // per node id, its index in _order
  int _nodes = 0;
  int _rootId = -1;
};

#endif
