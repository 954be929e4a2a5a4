/*
 * Builds a tree by neighbour joining: starting from a star, it repeatedly puts the two nodes that
 * minimise M under a new node, sets their branch lengths and replaces their distances by those of
 * the new node, until three nodes remain and are solved directly. computeNJtree does this on one
 * flat table and can share the work among threads, while NJiterate performs a single step with the
 * same formulas on a nested table. In both, the list of current nodes and the positions in the
 * table must change together.
 */
#include "trees/nj.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "common/errorMsg.h"
#include "common/logFile.h"
#include "common/workerPool.h"

using dendrix_v1_0_0::tree;

namespace {

// The distance of the current nodes i and j: the upper-triangle entry.
double dist(const VVdouble& distances, std::size_t i, std::size_t j) {
  // Callers may leave the lower triangle unfilled, as UpdateDistanceTableAndCurrentNodes does, so
  // the smaller index must come first.
  return i <= j ? distances[i][j] : distances[j][i];
}

double clippedAtZero(double length) { return length < 0.0 ? 0.0 : length; }

std::string newickText(const tree& et) {
  std::ostringstream text;
  et.output(text, tree::PHYLIP_TREE, false);
  return text.str();
}

void removeSon(tree::nodeP father, tree::nodeP son) {
  std::vector<tree::nodeP>& sons = father->sons;
  // The son must be in the list: erasing the end iterator that a failed find returns is undefined.
  sons.erase(std::find(sons.begin(), sons.end(), son));
}

}  // namespace

tree NJalg::computeNJtree(VVdouble distances, const std::vector<std::string>& names) {
  // An empty result comes only from a stop request, so the dereference relies on a default run
  // carrying no stop flag.
  return *computeNJtree(std::move(distances), names, run{});
}

std::optional<tree> NJalg::computeNJtree(VVdouble distances, const std::vector<std::string>& names, const run& how) {
  const std::size_t n = names.size();
  bool square = distances.size() == n;
  for (const Vdouble& row : distances) square = square && row.size() == n;
  if (!square) {
    errorMsg::reportError(" error in function NJalg::computeNJtree - the distance table must have one row and one column per name");
  }
  tree njTree = startingTree(names);
  // One or two leaves leave nothing to join, so they keep the placeholder lengths of the star and
  // the distances are not used.
  if (n <= 2) return njTree;

  std::vector<tree::nodeP> currentNodes;
  // Position p is paired with row p of the distances, so the leaves must come back in the order of
  // the names.
  njTree.getAllLeaves(currentNodes, njTree.getRoot());
  // The table of slots: slot s's row at [s * width], both triangles and the
  // diagonal; the current node at position p holds slot order[p].
  std::size_t width = n;
  Vdouble table(width * width);
  for (std::size_t i = 0; i < n; ++i) {
    // The given diagonal is kept for the first round, where it enters the sums r. Of the rest only
    // the upper triangle is read and mirrored, which lets later loops scan whole rows.
    table[i * width + i] = distances[i][i];
    for (std::size_t j = i + 1; j < n; ++j) table[i * width + j] = table[j * width + i] = distances[i][j];
  }
  // Releases the input's memory before the long loop, so that two full tables are not held
  // throughout.
  VVdouble().swap(distances);
  std::vector<std::size_t> order(n);
  for (std::size_t p = 0; p < n; ++p) order[p] = p;
  Vdouble slotSum(width);  // r of the node in each slot
  Vdouble r;               // r in the order of the current nodes
  // Each pair joined counts as one step and so does the final group of three: 5 leaves take joins
  // at 5 and 4 nodes plus the last step, 3 in all.
  const int joins = static_cast<int>(n) - 2;
  int joined = 0;
  // Below this many nodes a join is too short to share.
  constexpr std::size_t sharedFrom = 256;
  std::unique_ptr<workerPool> pool;
  if (how.threads > 1 && n >= sharedFrom) pool = std::make_unique<workerPool>(how.threads);
  const int tasks = pool ? 4 * pool->threads() : 1;
  struct candidate {
    double value;
    std::size_t i;
    std::size_t j;
    bool found;
  };
  // Each part writes only its own entry, so the parts need no lock.
  std::vector<candidate> found(static_cast<std::size_t>(tasks));
  while (currentNodes.size() > 2) {
    // Read once per round, so a stop takes effect between joins and the unfinished tree is
    // dropped.
    if (how.stop != nullptr && how.stop->load(std::memory_order_relaxed)) return std::nullopt;
    const std::size_t m = currentNodes.size();
    // Half the slots or more empty: the table shrinks to the current nodes,
    // in their order.
    if (2 * m <= width && m >= 64) {
      Vdouble smaller(m * m);
      for (std::size_t a = 0; a < m; ++a) {
        // Rows and columns are looked up through the old order, which may be reset only after the
        // copy. From 256 leaves the table shrinks at 128 nodes and again at 64, then no more.
        const double* const row = table.data() + order[a] * width;
        for (std::size_t b = 0; b < m; ++b) smaller[a * m + b] = row[order[b]];
      }
      table.swap(smaller);
      width = m;
      for (std::size_t p = 0; p < m; ++p) order[p] = p;
      slotSum.resize(width);
    }
    const bool shared = pool != nullptr && m >= sharedFrom;
    const std::size_t parts = shared ? static_cast<std::size_t>(tasks) : 1;
    // r(i) = sum over j in the order of the nodes of d(i, j), the diagonal
    // included: all slots at once, row after row (the slots cut into parts).
    const auto sumPart = [&](int part) {
      // Neighbouring parts compute the same boundary, so no slot is skipped or written twice: 10
      // slots in 4 parts give 0-2, 2-5, 5-7 and 7-10, each end excluded.
      const std::size_t from = width * static_cast<std::size_t>(part) / parts;
      const std::size_t to = width * (static_cast<std::size_t>(part) + 1) / parts;
      double* const sums = slotSum.data();
      for (std::size_t s = from; s < to; ++s) sums[s] = 0.0;
      for (std::size_t b = 0; b < m; ++b) {
        const double* const row = table.data() + order[b] * width;
        // Adding rows gives row sums because the table is symmetric. Each slot receives its terms
        // in node order whatever the number of parts, so rounding does not depend on the threads.
        // Abandoned slots are summed too, but never copied to r.
        for (std::size_t s = from; s < to; ++s) sums[s] += row[s];
      }
    };
    if (shared)
      pool->run(static_cast<int>(parts), sumPart);
    else
      sumPart(0);
    r.resize(m);
    for (std::size_t p = 0; p < m; ++p) r[p] = slotSum[order[p]];
    const auto d = [&](std::size_t a, std::size_t b) { return table[order[a] * width + order[b]]; };
    if (m == 3) {
      // With three nodes the lengths follow exactly from the distances. For d(0,1) = 3, d(0,2) =
      // 4, d(1,2) = 5 and a zero diagonal, r is 7, 8, 9 and the lengths are 1, 2 and 3.
      const double lengthA = d(0, 1) / 2.0 + (r[0] - r[1]) / 2.0;
      const double lengthB = d(0, 1) / 2.0 + (r[1] - r[0]) / 2.0;
      const double lengthC = d(0, 2) / 2.0 + (r[2] - r[0]) / 2.0;
      currentNodes[0]->setDisToFather(clippedAtZero(lengthA));
      currentNodes[1]->setDisToFather(clippedAtZero(lengthB));
      currentNodes[2]->setDisToFather(clippedAtZero(lengthC));
      currentNodes.clear();
      if (how.progress) how.progress(++joined, joins);
      break;
    }
    // The pair of smallest M below 1.7e23, the first in the order i, then j:
    // each part takes every parts-th row and finds its first smallest; the
    // parts' pairs are then compared in that order.
    const double divisor = static_cast<double>(m) - 2.0;
    const auto searchPart = [&](int part) {
      candidate best{1.7e23, 0, 1, false};
      // Row i holds m - 1 - i pairs, so dealing the rows out in turn spreads the long ones over
      // the parts. The strict comparison below keeps the first of equal values within a part.
      for (std::size_t i = static_cast<std::size_t>(part); i + 1 < m; i += parts) {
        const double* const row = table.data() + order[i] * width;
        const double ri = r[i];
        for (std::size_t j = i + 1; j < m; ++j) {
          const double M = row[order[j]] - (ri + r[j]) / divisor;
          if (M < best.value) best = candidate{M, i, j, true};
        }
      }
      found[static_cast<std::size_t>(part)] = best;
    };
    if (shared)
      pool->run(static_cast<int>(parts), searchPart);
    else
      searchPart(0);
    // If no part found a value below the limit, as when all are NaN, the pair (0, 1) is joined.
    candidate best{1.7e23, 0, 1, false};
    for (std::size_t part = 0; part < parts; ++part) {
      const candidate& c = found[part];
      if (!c.found) continue;
      // Ties go to the smaller i, then the smaller j, so the chosen pair is the same for any
      // number of parts: equal values at (0, 5) and (1, 2) give (0, 5).
      if (!best.found || c.value < best.value ||
          (c.value == best.value && (c.i < best.i || (c.i == best.i && c.j < best.j))))
        best = c;
    }
    const std::size_t bestI = best.i;
    const std::size_t bestJ = best.j;
    tree::nodeP nodeI = currentNodes[bestI];
    tree::nodeP nodeJ = currentNodes[bestJ];
    tree::nodeP newNode = SeparateNodes(njTree, nodeI, nodeJ);
    const double dij = d(bestI, bestJ);
    // For dij = 5, r values 31 and 34 and m = 5 this gives 2.5 - 3 / 6 = 2, leaving 3 for the
    // other branch. The second length is taken from the unclipped first, so clipping one does not
    // alter the other.
    const double lengthI = dij / 2.0 + (r[bestI] - r[bestJ]) / (2.0 * (static_cast<double>(m) - 2.0));
    const double lengthJ = dij - lengthI;
    nodeI->setDisToFather(clippedAtZero(lengthI));
    nodeJ->setDisToFather(clippedAtZero(lengthJ));
    // The new node takes the slot of node i: its distances to the nodes that
    // stay, then its diagonal.
    const std::size_t slotI = order[bestI];
    const std::size_t slotJ = order[bestJ];
    for (std::size_t k = 0; k < m; ++k) {
      if (k == bestI || k == bestJ) continue;
      const std::size_t slotK = order[k];
      // The distance from k to the new node: 9 and 10 to the joined pair with dij = 5 give (9 + 10
      // - 5) / 2 = 7. Overwriting in place works because each k touches only its own entries.
      const double value = (table[slotI * width + slotK] + table[slotJ * width + slotK] - dij) / 2.0;
      table[slotI * width + slotK] = table[slotK * width + slotI] = value;
    }
    // After a join every diagonal entry is 0, as in a rebuilt table.
    for (const std::size_t slot : order) table[slot * width + slot] = 0.0;
    // bestJ is larger than bestI, so it is erased first; the other order would shift it by one.
    // The order vector below gets the same changes, and slot J is not used again.
    currentNodes.erase(currentNodes.begin() + static_cast<std::ptrdiff_t>(bestJ));
    currentNodes.erase(currentNodes.begin() + static_cast<std::ptrdiff_t>(bestI));
    currentNodes.push_back(newNode);
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(bestJ));
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(bestI));
    order.push_back(slotI);
    if (how.progress) how.progress(++joined, joins);
  }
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
    // A placeholder that the joins overwrite when there are three leaves or more.
    leaf->setDisToFather(tree::FLAT_LENGTH_VALUE);
  }
  star.create_names_to_internal_nodes();
  return star;
}

void NJalg::NJiterate(tree& et, std::vector<tree::nodeP>& currentNodes, VVdouble& distances) {
  // With three nodes the step empties the list, with more it shortens it by one, and with fewer it
  // changes nothing, so a caller's loop must not wait for a list of one or two to empty.
  if (currentNodes.size() < 3) return;
  const Vdouble r = calc_r_values(currentNodes, distances);
  if (currentNodes.size() == 3) {
    update3taxaLevel(distances, r, currentNodes);
    currentNodes.clear();
    return;
  }
  int i = 0;
  int j = 1;
  calc_M_matrix(currentNodes, distances, r, i, j);
  tree::nodeP nodeI = currentNodes[static_cast<std::size_t>(i)];
  tree::nodeP nodeJ = currentNodes[static_cast<std::size_t>(j)];
  tree::nodeP newNode = SeparateNodes(et, nodeI, nodeJ);
  // Must run before the table is rebuilt, since i, j and r refer to the old positions.
  updateBranchDistance(distances, r, newNode, nodeI, nodeJ, i, j);
  UpdateDistanceTableAndCurrentNodes(currentNodes, distances, nodeI, nodeJ, newNode, i, j);
}

Vdouble NJalg::calc_r_values(const std::vector<tree::nodeP>& currentNodes, const VVdouble& distances) {
  const std::size_t m = currentNodes.size();
  Vdouble r(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) r[i] += dist(distances, i, j);
  }
  return r;
}

void NJalg::calc_M_matrix(const std::vector<tree::nodeP>& currentNodes, const VVdouble& distances, const Vdouble& r,
                          int& outI, int& outJ) {
  const std::size_t m = currentNodes.size();
  // Needs more than two nodes, or the divisor is not positive. If no M lies below the limit, the
  // outputs stay at the pair (0, 1).
  const double divisor = static_cast<double>(m) - 2.0;
  double best = 1.7e23;
  outI = 0;
  outJ = 1;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j) {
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
  // The node count serves as the next free id, which holds while ids run without gaps from the
  // root's 0. The father loses two sons and gains one, so a star of 5 becomes 4 after the first
  // join.
  tree::nodeP newNode = et.createNode(father, et.getNodesNum());
  for (tree::nodeP son : {nodeI, nodeJ}) {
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
  // r still has one entry per node before the join, so its size is the m of the formula.
  const double m = static_cast<double>(r.size());
  const double dij = dist(distances, si, sj);
  const double lengthI = dij / 2.0 + (r[si] - r[sj]) / (2.0 * (m - 2.0));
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
  VVdouble rebuilt(size, Vdouble(size, 0.0));
  const double dij = dist(distances, si, sj);
  for (std::size_t a = 0; a < kept.size(); ++a) {
    for (std::size_t b = a + 1; b < kept.size(); ++b) rebuilt[a][b] = dist(distances, kept[a], kept[b]);
    // The new node takes the last column. Joining positions 1 and 2 of four nodes keeps 0 and 3,
    // which become 0 and 1, and the new node becomes 2. The lower triangle and the diagonal stay
    // 0.
    rebuilt[a][size - 1] = (dist(distances, si, kept[a]) + dist(distances, sj, kept[a]) - dij) / 2.0;
  }
  std::vector<tree::nodeP> nodes;
  for (const std::size_t k : kept) nodes.push_back(currentNodes[k]);
  nodes.push_back(newNode);
  currentNodes.swap(nodes);
  distances.swap(rebuilt);
}

void NJalg::update3taxaLevel(const VVdouble& distances, const Vdouble& r, const std::vector<tree::nodeP>& currentNodes) {
  // The divisor m - 2 is 1 here and drops out. r must have been computed from this same table.
  const double lengthA = dist(distances, 0, 1) / 2.0 + (r[0] - r[1]) / 2.0;
  const double lengthB = dist(distances, 0, 1) / 2.0 + (r[1] - r[0]) / 2.0;
  const double lengthC = dist(distances, 0, 2) / 2.0 + (r[2] - r[0]) / 2.0;
  currentNodes[0]->setDisToFather(clippedAtZero(lengthA));
  currentNodes[1]->setDisToFather(clippedAtZero(lengthB));
  currentNodes[2]->setDisToFather(clippedAtZero(lengthC));
}
