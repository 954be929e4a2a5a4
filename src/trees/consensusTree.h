#ifndef VANTREL_TREES_CONSENSUSTREE_H
#define VANTREL_TREES_CONSENSUSTREE_H

#include <string>

#include "trees/splitTable.h"

namespace dendrix_v1_0_0 {

// The majority-rule consensus of the trees of a splitTable: every split
// held by more than half of the trees (such splits are compatible, so they
// make one tree), each branch as long as the mean length of its split over
// the trees that hold it.
//
// Written as Newick on one line ending with ";": unrooted, the first leaf
// (the table's leaf 0) a son of the root, every inner node's support (the
// share of the trees that hold its split) as its label with `supportDigits`
// decimals, e.g. "(A:0.100000,(B:0.200000,C:0.300000)0.9500:0.050000,D:0.4);"
// (the labels that IQ-TREE, FigTree, ete and dendropy read as supports),
// lengths with six decimals, names written by newickText::name. The sons of
// a node are ordered by their smallest leaf number. Empty when the table
// holds no tree.
class consensusTree {
public:
  consensusTree() = delete;

  static constexpr int supportDigits = 4;

  static std::string majorityRule(const splitTable& splits);
};

}  // namespace dendrix_v1_0_0

#endif
