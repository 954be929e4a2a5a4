#ifndef VANTREL_SIMULATION_RANDOMTREE_H
#define VANTREL_SIMULATION_RANDOMTREE_H

#include <cstdint>
#include <string>

#include "trees/tree.h"

// A random rooted binary tree of n taxa from the reconstructed birth-death
// process with birth rate 1 and death rate d (0 <= d < 1; d = 0 is the Yule
// process), its branch lengths then scaled so that they sum to a given tree
// length (expected substitutions per site summed over the branches).
//
// The tree is drawn as a coalescent point process (Gernhard 2008, "The
// conditioned reconstructed process", J. Theor. Biol. 253:769-778; Lambert
// and Stadler 2013): with the time of origin given a uniform prior, the n - 1
// node depths H_1 ... H_(n-1) are independent with the density
//   f(h) = (1 - d)^2 e^{-(1-d)h} / (1 - d e^{-(1-d)h})^2,
// drawn by inversion from one uniform u each:
//   H = ln((1 - d u) / (1 - u)) / (1 - d)    (for d = 0: -ln(1 - u)).
// Leaf i (named t<i+1>) sits at depth 0; H_i is the depth of the node that
// joins leaves i and i + 1, and the leaves a .. b meet at the deepest H_k,
// k in a .. b - 1 (the first of equal ones), whose sons hold a .. k and
// k + 1 .. b. A branch's length is its father's depth minus its own. Since
// the tree is scaled afterwards, only d shapes it. The leaves' order along
// the line is a planar drawing: names carry no information a simulation
// reads.
//
// All draws come from the calling thread's zorRandom stream, u_1 ... u_(n-1)
// in that order, so a tree is a fixed function of the stream's state. Nodes
// get ids in pre-order (the root 0, then sons left to right), internal nodes
// the names N1, N2, ... of the tree reader.
class randomTree {
public:
  randomTree() = delete;

  // taxa >= 2, treeLength > 0, 0 <= deathRate < 1; others stop the program.
  static dendrix_v1_0_0::tree draw(int taxa, double treeLength, double deathRate);

  // The depth of a node for the uniform u in [0, 1).
  static double nodeDepth(double u, double deathRate);
};

#endif
