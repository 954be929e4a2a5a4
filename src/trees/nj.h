#ifndef VANTREL_TREES_NJ_H
#define VANTREL_TREES_NJ_H

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "trees/tree.h"

// Neighbour joining (Saitou and Nei 1987) of a table of pairwise distances.
//
// The table is square with one row per taxon in the order of the names; only
// the upper triangle is read: d(i, j) is the entry [min(i, j)][max(i, j)], and
// the diagonal holds 0. The current nodes are the subtrees still to be
// joined, one per row of the current table: first the leaves in name order;
// each join removes the two joined nodes (the others keep their order) and
// appends the new node at the end. r(i) is the sum of the distances of node i
// to every current node.
//
// The result for n >= 3 names is an unrooted tree of 2n - 2 nodes: the root
// (id 0, three sons), the leaves with ids 1 ... n in name order and the
// joined nodes with ids n + 1 ... 2n - 3 in the order of joining; internal
// nodes are named N1 (the root), N2, ... in pre-order.
//
// The joins run on one square table of the n leaves' rows, symmetric, whose
// rows a joined node takes over from the first node of its pair: the table
// is never copied, so the memory is n^2 doubles beside the caller's table,
// which computeNJtree gives back once it is read. The sums r(i) are those of
// the rows in the order of the current nodes, entry by entry; every value
// and every choice is that of the one-join functions below, which remain
// the reference (njTest holds the two to the same trees, lengths included).
class NJalg {
public:
  // What a long neighbour joining is told and checks: the stop flag is read
  // before every join, and progress (joins done, joins in all) is called
  // after each. With threads > 1 the sums r(i) and the search for the pair
  // are shared among threads (a workerPool) while many nodes remain, with
  // the same result.
  struct run {
    int threads = 1;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(int joined, int joins)> progress;
  };

  // The operations keep no state; they work on their arguments only.
  // The tree of the table; the caller's table is not changed. For two names
  // or fewer the star tree is returned.
  static dendrix_v1_0_0::tree computeNJtree(VVdouble distances, const std::vector<std::string>& names);
  // The same, with a stop flag and progress; empty when the flag stopped it.
  static std::optional<dendrix_v1_0_0::tree> computeNJtree(VVdouble distances, const std::vector<std::string>& names,
                                                           const run& how);

  // The star tree: a root (id 0) with one son per name (ids 1 ... n) of
  // length tree::FLAT_LENGTH_VALUE; the root is named N1 when internal.
  static dendrix_v1_0_0::tree startingTree(const std::vector<std::string>& names);

  // One join, or the three last lengths when three nodes remain (the list is
  // then emptied).
  static void NJiterate(dendrix_v1_0_0::tree& et, std::vector<dendrix_v1_0_0::tree::nodeP>& currentNodes,
                 VVdouble& distances);

  // r(i) for every current node.
  static Vdouble calc_r_values(const std::vector<dendrix_v1_0_0::tree::nodeP>& currentNodes,
                        const VVdouble& distances);
  // The pair i < j of smallest M(i, j) = d(i, j) - (r(i) + r(j)) / (m - 2),
  // the first such pair in the order i, then j ascending; the search starts
  // from 1.7e23. When no M lies below that start (for instance when every M
  // is NaN), the first pair (0, 1) is taken.
  static void calc_M_matrix(const std::vector<dendrix_v1_0_0::tree::nodeP>& currentNodes, const VVdouble& distances,
                     const Vdouble& r, int& outI, int& outJ);
  // Hangs nodeI and nodeJ (sons of one father) under a new node appended to
  // that father's sons, with id the tree's node count and no length.
  static dendrix_v1_0_0::tree::nodeP SeparateNodes(dendrix_v1_0_0::tree& et, dendrix_v1_0_0::tree::nodeP nodeI,
                                            dendrix_v1_0_0::tree::nodeP nodeJ);
  // L(i) = d(i, j) / 2 + (r(i) - r(j)) / (2 (m - 2)), L(j) = d(i, j) - L(i);
  // negative lengths become 0.
  static void updateBranchDistance(const VVdouble& distances, const Vdouble& r, dendrix_v1_0_0::tree::nodeP newNode,
                            dendrix_v1_0_0::tree::nodeP nodeI, dendrix_v1_0_0::tree::nodeP nodeJ, int i, int j);
  // The list without nodes i and j, then the new node; the table rebuilt in
  // that order, the new node at distance (d(i, k) + d(j, k) - d(i, j)) / 2
  // from every other node k (not clipped).
  static void UpdateDistanceTableAndCurrentNodes(std::vector<dendrix_v1_0_0::tree::nodeP>& currentNodes, VVdouble& distances,
                                          dendrix_v1_0_0::tree::nodeP nodeI, dendrix_v1_0_0::tree::nodeP nodeJ,
                                          dendrix_v1_0_0::tree::nodeP newNode, int i, int j);
  // The last three nodes a, b, c (list order) get
  // L(a) = d(a, b) / 2 + (r(a) - r(b)) / 2, L(b) = d(a, b) / 2 + (r(b) - r(a)) / 2,
  // L(c) = d(a, c) / 2 + (r(c) - r(a)) / 2, negative lengths becoming 0.
  static void update3taxaLevel(const VVdouble& distances, const Vdouble& r,
                        const std::vector<dendrix_v1_0_0::tree::nodeP>& currentNodes);
};

#endif
