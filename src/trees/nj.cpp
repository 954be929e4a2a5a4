/*
 * Builds an unrooted tree from pairwise distances by repeatedly grouping two sons of a star tree's
 * root under a new node. The tree, the list of current nodes and the distance table change
 * together: position k in the list is row and column k of the table. A round sums the rows, picks
 * a pair, regroups it and sets its two branch lengths before the table is rebuilt, since the
 * lengths need the old rows. The round with three nodes sets the last lengths and empties the
 * list, which ends the loop in computeNJtree.
 */
#include "trees/nj.h"

#include <algorithm>
#include <sstream>

#include "common/errorMsg.h"
#include "common/logFile.h"

using dendrix_v1_0_0::tree;

namespace {

// The distance of the current nodes i and j: the upper-triangle entry.
double dist(const VVdouble& distances, std::size_t i, std::size_t j) {
  return i <= j ? distances[i][j] : distances[j][i];
}

// A NaN compares false here and is returned unchanged.
double clippedAtZero(double length) { return length < 0.0 ? 0.0 : length; }

std::string newickText(const tree& et) {
  std::ostringstream text;
  et.output(text, tree::PHYLIP_TREE, false);
  return text.str();
}

// son must be in the list, because erasing at end() is undefined. The remaining sons keep their
// order.
void removeSon(tree::nodeP father, tree::nodeP son) {
  std::vector<tree::nodeP>& sons = father->sons;
  sons.erase(std::find(sons.begin(), sons.end(), son));
}

}  // namespace

tree NJalg::computeNJtree(VVdouble distances, const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  bool square = distances.size() == n;
  for (const Vdouble& row : distances) square = square && row.size() == n;
  if (!square) {
    errorMsg::reportError(" error in function NJalg::computeNJtree - the distance table must have one row and one column per name");
  }
  tree njTree = startingTree(names);
  // With two nodes the divisor m - 2 in the joining formulas would be 0, so the star is returned
  // as it is.
  if (n <= 2) return njTree;

  // Pre-order over the star yields the leaves in name order, which lines them up with the table's
  // rows.
  std::vector<tree::nodeP> currentNodes;
  njTree.getAllLeaves(currentNodes, njTree.getRoot());
  while (currentNodes.size() > 2) NJiterate(njTree, currentNodes, distances);
  njTree.create_names_to_internal_nodes();
  LOG(5, (newickText(njTree)));
  // Each join creates its node under the root, where createNode counts one
  // more leaf; a copy recounts the finished tree, so the leaf counter is the
  // true n.
  tree recounted(njTree);
  return recounted;
}

tree NJalg::startingTree(const std::vector<std::string>& names) {
  tree star;
  tree::nodeP root = star.createRootNode();
  int id = 1;
  for (const std::string& name : names) {
    tree::nodeP leaf = star.createNode(root, id++);
    leaf->setName(name);
    leaf->setDisToFather(tree::FLAT_LENGTH_VALUE);
  }
  star.create_names_to_internal_nodes();
  return star;
}

void NJalg::NJiterate(tree& et, std::vector<tree::nodeP>& currentNodes, VVdouble& distances) {
  if (currentNodes.size() < 3) return;
  const Vdouble r = calc_r_values(currentNodes, distances);
  if (currentNodes.size() == 3) {
    update3taxaLevel(distances, r, currentNodes);
    currentNodes.clear();
    return;
  }
  int i = 0;
  int j = 1;
  // The positions found here index the list, the table and r alike, and hold only until the list
  // and table are rebuilt at the end of this round.
  calc_M_matrix(currentNodes, distances, r, i, j);
  tree::nodeP nodeI = currentNodes[static_cast<std::size_t>(i)];
  tree::nodeP nodeJ = currentNodes[static_cast<std::size_t>(j)];
  tree::nodeP newNode = SeparateNodes(et, nodeI, nodeJ);
  updateBranchDistance(distances, r, newNode, nodeI, nodeJ, i, j);
  UpdateDistanceTableAndCurrentNodes(currentNodes, distances, nodeI, nodeJ, newNode, i, j);
}

Vdouble NJalg::calc_r_values(const std::vector<tree::nodeP>& currentNodes, const VVdouble& distances) {
  const std::size_t m = currentNodes.size();
  Vdouble r(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    // The sum includes j == i, so a nonzero diagonal would distort r.
    for (std::size_t j = 0; j < m; ++j) r[i] += dist(distances, i, j);
  }
  return r;
}

void NJalg::calc_M_matrix(const std::vector<tree::nodeP>& currentNodes, const VVdouble& distances, const Vdouble& r,
                          int& outI, int& outJ) {
  const std::size_t m = currentNodes.size();
  const double divisor = static_cast<double>(m) - 2.0;
  double best = 1.7e23;
  outI = 0;
  outJ = 1;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j) {
      // Example for A, B, C, D with AB = 3, AC = 5, AD = 6, BC = 6, BD = 7, CD = 7: r is 14, 16,
      // 18, 20, so M(A, B) = 3 - 30 / 2 = -12. M(C, D) is also -12, but the strict comparison
      // keeps the earlier pair A, B.
      const double M = dist(distances, i, j) - (r[i] + r[j]) / divisor;
      if (M < best) {
        best = M;
        outI = static_cast<int>(i);
        outJ = static_cast<int>(j);
      }
    }
  }
}

tree::nodeP NJalg::SeparateNodes(tree& et, tree::nodeP nodeI, tree::nodeP nodeJ) {
  tree::nodeP father = nodeI->father();
  if (father == nullptr || father != nodeJ->father()) {
    errorMsg::reportError(" error in function NJalg::SeparateNodes - nodes don't have the same father");
  }
  // Ids run from 0 without gaps, so the node count is the next free id: a star of four names uses
  // 0 to 4, and its first join gets 5.
  tree::nodeP newNode = et.createNode(father, et.getNodesNum());
  for (tree::nodeP son : {nodeI, nodeJ}) {
    // Father pointer and son list are separate links, so both must be changed; otherwise the
    // father would still list the moved node.
    removeSon(father, son);
    son->setFather(newNode);
    newNode->sons.push_back(son);
  }
  return newNode;
}

void NJalg::updateBranchDistance(const VVdouble& distances, const Vdouble& r, tree::nodeP /*newNode*/,
                                 tree::nodeP nodeI, tree::nodeP nodeJ, int i, int j) {
  const auto si = static_cast<std::size_t>(i);
  const auto sj = static_cast<std::size_t>(j);
  const double m = static_cast<double>(r.size());
  const double dij = dist(distances, si, sj);
  // In the four-taxon example A gets 3 / 2 + (14 - 16) / 4 = 1 and B gets 3 - 1 = 2.
  const double lengthI = dij / 2.0 + (r[si] - r[sj]) / (2.0 * (m - 2.0));
  // Uses lengthI before clipping: with dij = 2 and lengthI = -0.5, lengthJ is 2.5 and the stored
  // lengths are 0 and 2.5.
  const double lengthJ = dij - lengthI;
  nodeI->setDisToFather(clippedAtZero(lengthI));
  nodeJ->setDisToFather(clippedAtZero(lengthJ));
}

void NJalg::UpdateDistanceTableAndCurrentNodes(std::vector<tree::nodeP>& currentNodes, VVdouble& distances,
                                               tree::nodeP /*nodeI*/, tree::nodeP /*nodeJ*/, tree::nodeP newNode,
                                               int i, int j) {
  const auto si = static_cast<std::size_t>(i);
  const auto sj = static_cast<std::size_t>(j);
  // The old positions of the nodes that stay, in their order.
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < currentNodes.size(); ++k) {
    if (k != si && k != sj) kept.push_back(k);
  }
  const std::size_t size = kept.size() + 1;
  // The zero fill supplies the diagonal that calc_r_values adds in. The lower triangle also stays
  // 0, which is harmless because dist never reads it.
  VVdouble rebuilt(size, Vdouble(size, 0.0));
  const double dij = dist(distances, si, sj);
  for (std::size_t a = 0; a < kept.size(); ++a) {
    for (std::size_t b = a + 1; b < kept.size(); ++b) rebuilt[a][b] = dist(distances, kept[a], kept[b]);
    // The new node has the highest index, so its distances belong in the last column, above the
    // diagonal. In the example it lies (5 + 6 - 3) / 2 = 4 from C and (6 + 7 - 3) / 2 = 5 from D.
    rebuilt[a][size - 1] = (dist(distances, si, kept[a]) + dist(distances, sj, kept[a]) - dij) / 2.0;
  }
  std::vector<tree::nodeP> nodes;
  for (const std::size_t k : kept) nodes.push_back(currentNodes[k]);
  nodes.push_back(newNode);
  currentNodes.swap(nodes);
  distances.swap(rebuilt);
}

void NJalg::update3taxaLevel(const VVdouble& distances, const Vdouble& r, const std::vector<tree::nodeP>& currentNodes) {
  // The shared distance cancels in r[0] - r[1], leaving d(0, 2) - d(1, 2). The example ends with
  // C, D and the joined node at distances 7, 4 and 5, so r is 11, 12, 9 and the lengths are 3, 4
  // and 1.
  const double lengthA = dist(distances, 0, 1) / 2.0 + (r[0] - r[1]) / 2.0;
  const double lengthB = dist(distances, 0, 1) / 2.0 + (r[1] - r[0]) / 2.0;
  const double lengthC = dist(distances, 0, 2) / 2.0 + (r[2] - r[0]) / 2.0;
  currentNodes[0]->setDisToFather(clippedAtZero(lengthA));
  currentNodes[1]->setDisToFather(clippedAtZero(lengthB));
  currentNodes[2]->setDisToFather(clippedAtZero(lengthC));
}
