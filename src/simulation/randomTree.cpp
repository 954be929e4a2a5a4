/*
 * Draws one random depth for each gap between neighbouring leaves and turns these depths into a
 * tree by splitting the leaf range at its deepest gap, then each half again, with a stack in place
 * of recursion. While nodes are created their branch lengths are summed, and a last pass scales
 * them to the requested total.
 */
#include "simulation/randomTree.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/zorRandom.h"

using dendrix_v1_0_0::tree;

double randomTree::nodeDepth(double u, double deathRate) {
  // The general formula gives the same value at a death rate of 0, but log1p stays accurate for a
  // small u, where 1 - u would round.
  if (deathRate == 0.0) return -std::log1p(-u);
  return std::log((1.0 - deathRate * u) / (1.0 - u)) / (1.0 - deathRate);
}

tree randomTree::draw(int taxa, double treeLength, double deathRate) {
  if (taxa < 2) errorMsg::reportError("A random tree needs 2 taxa or more, not " + std::to_string(taxa), 1);
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (!(treeLength > 0.0) || !std::isfinite(treeLength))
    errorMsg::reportError("The length of a random tree must be above 0, but it is " + std::to_string(treeLength), 1);
  if (!(deathRate >= 0.0 && deathRate < 1.0))
    errorMsg::reportError("The death rate of a random tree must lie in [0, 1), but it is " + std::to_string(deathRate),
                          1);

  const std::size_t n = static_cast<std::size_t>(taxa);
  std::vector<double> depth(n - 1);
  for (double& h : depth) h = nodeDepth(zorRandom::giveUniformFraction(), deathRate);

  // The deepest node joining leaves a .. b (a < b).
  const auto deepest = [&depth](std::size_t a, std::size_t b) {
    std::size_t k = a;
    for (std::size_t i = a + 1; i < b; ++i)
      if (depth[i] > depth[k]) k = i;
    return k;
  };

  tree result;
  tree::nodeP root = result.createRootNode();
  const std::size_t top = deepest(0, n - 1);
  // Pending subtrees: the father, its depth and the leaves a .. b, taken last
  // in first out with the right son pushed first, so nodes come in pre-order.
  struct pending {
    tree::nodeP father;
    double fatherDepth;
    std::size_t first, last;
  };
  // The root's split is made before the loop because the root has no branch. With depths {1, 3, 2}
  // it falls at k = 1: leaves 0 .. 1 go left and 2 .. 3 right.
  std::vector<pending> stack{{root, depth[top], top + 1, n - 1}, {root, depth[top], 0, top}};
  int id = 1;
  double total = 0.0;
  while (!stack.empty()) {
    const pending next = stack.back();
    stack.pop_back();
    tree::nodeP node = result.createNode(next.father, id++);
    if (next.first == next.last) {
      node->setName("t" + std::to_string(next.first + 1));
      node->setDisToFather(next.fatherDepth);
    } else {
      const std::size_t k = deepest(next.first, next.last);
      // In that example the left node has depth 1 and so a branch of 3 - 1 = 2.
      node->setDisToFather(next.fatherDepth - depth[k]);
      stack.push_back({node, depth[k], k + 1, next.last});
      stack.push_back({node, depth[k], next.first, k});
    }
    total += node->dis2father();
  }
  std::vector<tree::nodeP> nodes;
  result.getAllNodes(nodes, result.getRoot());
  const double factor = total > 0.0 ? treeLength / total : 0.0;
  // A total of 0 means that all depths were 0; the 2n - 2 branches then share the length equally.
  for (tree::nodeP node : nodes)
    if (!node->isRoot()) node->setDisToFather(total > 0.0 ? node->dis2father() * factor : treeLength / (2 * n - 2));
  result.create_names_to_internal_nodes();
  return result;
}
