/*
 * Reads a user's tree and repairs or refuses its branch lengths in two passes. The first pass
 * handles negative lengths straight after reading, while the ids reported by the reader still fit
 * the tree; then the leaves are matched to the sequences and the tree is unrooted. The second pass
 * walks the resulting tree and brings each remaining length into the allowed range, counting the
 * changes by kind. The counts become notes, returned along with the tree.
 */
#include "apps/rates/userStartTree.h"

#include <algorithm>
#include <sstream>

#include "apps/common/branchFloor.h"
#include "common/errorMsg.h"
#include "sampler/posteriorState.h"
#include "trees/leafNameMatcher.h"
#include "trees/treeUtil.h"
#include "trees/userTreeReader.h"

using dendrix_v1_0_0::tree;

namespace {

// Default stream formatting keeps small lengths readable: 1e-6 appears as 1e-06, where
// std::to_string would round 1e-8 to 0.000000.
std::string shown(double x) {
  std::ostringstream text;
  text << x;
  return text.str();
}

std::string plural(int count, const std::string& one, const std::string& more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}


}  // namespace

userStartTree readUserStartTree(const std::string& path, const std::vector<std::string>& sequenceNames,
                                bool fixTree) {
  userStartTree result;
  std::vector<std::string>& notes = result.notes;
  dendrix_v1_0_0::userTreeReader::details found;
  tree& et = result.et;
  et = dendrix_v1_0_0::userTreeReader::read(path, &found);
  if (found.trees > 1) notes.push_back(path + " holds " + std::to_string(found.trees) + " trees; the first is the starting tree");

  // Negative lengths, by the ids of the tree as read.
  if (!found.negativeLengths.empty()) {
    std::vector<tree::nodeP> nodes;
    et.getAllNodes(nodes, et.getRoot());
    // A table from id to node, since the reader reports negative lengths by id. It relies on the
    // ids being below the number of nodes.
    std::vector<tree::nodeP> byId(static_cast<std::size_t>(et.getNodesNum()), nullptr);
    for (tree::nodeP node : nodes) byId[static_cast<std::size_t>(node->id())] = node;
    tree::nodeP mostNegative = nullptr;
    for (const int id : found.negativeLengths) {
      tree::nodeP node = byId[static_cast<std::size_t>(id)];
      // The comparison is strict, so the first of several equal lengths is kept: of -0.1, -0.3 and
      // -0.3 the second is named.
      if (mostNegative == nullptr || node->dis2father() < mostNegative->dis2father()) mostNegative = node;
    }
    const int count = static_cast<int>(found.negativeLengths.size());
    const std::string first = dendrix_v1_0_0::branchDescription(byId[static_cast<std::size_t>(found.negativeLengths.front())]);
    if (fixTree) {
      const tree::TreeNode* node = byId[static_cast<std::size_t>(found.negativeLengths.front())];
      // The message names the first branch found and counts the others, so three negative lengths
      // give "and 2 other branches".
      errorMsg::reportError(path + ": " + first + " has the negative length " + shown(node->dis2father()) +
                            (count > 1 ? " (and " + plural(count - 1, "other branch", "other branches") + ")" : "") +
                            ", and --fix-tree keeps the tree's lengths");
    }
    // The note has to be built before the loop below, which overwrites the very length it quotes.
    notes.push_back(path + ": " + plural(count, "branch has a negative length", "branches have negative lengths") +
                    " (the most negative " + shown(mostNegative->dis2father()) + ", " + dendrix_v1_0_0::branchDescription(mostNegative) +
                    "); taken as missing, " + (count == 1 ? "it starts" : "they start") + " at " +
                    shown(missingStartLength));
    // The replacement lies within the range checked later, so these branches are not counted a
    // second time as missing or raised.
    for (const int id : found.negativeLengths) byId[static_cast<std::size_t>(id)]->setDisToFather(missingStartLength);
  }

  dendrix_v1_0_0::leafNameMatcher::apply(
      et, dendrix_v1_0_0::leafNameMatcher::match(dendrix_v1_0_0::leafNameMatcher::leafNames(et), sequenceNames, path));
  dendrix_v1_0_0::rootToUnrootedTree(et);

  // The nodes are collected only after unrooting, so the lengths checked are those of the tree
  // that is returned.
  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  int missing = 0;
  int raised = 0;
  int lowered = 0;
  double longest = 0.0;
  // A length of 1e-7 shows the difference: it stays as it is under --fix-tree, but is otherwise
  // raised to 1e-6.
  const double shortest = fixTree ? posteriorState::minBranchLength : shortestStartLength;
  for (tree::nodeP node : nodes) {
    // The root has no branch above it, so it has no length to check.
    if (node->isRoot()) continue;
    // Negative lengths written in the file were replaced or refused above, so a value below zero
    // here stands for a missing length.
    if (node->dis2father() < 0.0) {
      if (fixTree)
        errorMsg::reportError(path + ": " + dendrix_v1_0_0::branchDescription(node) + " has no length, and --fix-tree keeps the tree's lengths");
      node->setDisToFather(missingStartLength);
      ++missing;
    } else if (node->dis2father() < shortest) {
      // A length of exactly 0 also ends up here, as it is not below zero and so does not count as
      // missing.
      node->setDisToFather(shortest);
      ++raised;
    } else if (node->dis2father() > posteriorState::maxBranchLength) {
      // The original length is recorded before it is overwritten, for the note: 1500 and 2000 both
      // become 1000, and the note gives 2000 as the longest.
      longest = std::max(longest, node->dis2father());
      node->setDisToFather(posteriorState::maxBranchLength);
      ++lowered;
    }
  }
  // "1 branch ... starts at", "2 branches ... are set to".
  const auto changed = [fixTree](int count) {
    if (fixTree) return std::string(count == 1 ? " is set to " : " are set to ");
    return std::string(count == 1 ? " starts at " : " start at ");
  };
  // This count can be above zero only without --fix-tree, which has already stopped at the first
  // missing length.
  if (missing > 0)
    notes.push_back(plural(missing, "branch", "branches") + " of the starting tree without a length" +
                    changed(missing) + shown(missingStartLength));
  if (raised > 0)
    notes.push_back(plural(raised, "branch", "branches") + " of the starting tree shorter than " + shown(shortest) +
                    changed(raised) + shown(shortest) + (fixTree ? ", the shortest the sampler takes" : ""));
  if (lowered > 0)
    notes.push_back(plural(lowered, "branch", "branches") + " of the starting tree longer than " +
                    shown(posteriorState::maxBranchLength) + " (the longest " + shown(longest) + ")" +
                    changed(lowered) + shown(posteriorState::maxBranchLength) + ", the longest the sampler takes");
  return result;
}
