#include "mcmc/ProposeNNI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "common/zorRandom.h"
#include "mcmcFixtures.h"
#include "trees/treeUtil.h"

using dendrix_v1_0_0::tree;

namespace {

std::string newick(const tree& et) {
  std::ostringstream out;
  et.output(out, tree::PHYLIP_TREE, false);
  return out.str();
}

// The bipartitions of the leaves, as sorted sets of leaf names below each
// non-root node, with the branch length above the node.
std::map<std::set<std::string>, double> splits(const tree& et) {
  std::map<std::set<std::string>, double> result;
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  for (const tree::TreeNode* node : nodes) {
    if (node->isRoot()) continue;
    std::vector<const tree::TreeNode*> leaves;
    et.getAllLeaves(leaves, node);
    std::set<std::string> names;
    for (const tree::TreeNode* leaf : leaves) names.insert(leaf->name());
    result[names] = node->dis2father();
  }
  return result;
}

}  // namespace

TEST(ProposeNNITest, InterchangeKeepsLeavesAndChangesOneSplit) {
  ProposeNNI move;
  const tree start = mcmcFixtures::treeFromText("((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.06,(E:0.5,F:0.6):0.07);");
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    tree et(start);
    double alpha = 1.0;
    zorRandom::r = seed;
    EXPECT_EQ(move.proposeNewState(et, alpha, Proposal::SCALING), 1.0);
    EXPECT_EQ(alpha, 1.0);
    std::vector<tree::nodeP> leaves;
    et.getAllLeaves(leaves, et.getRoot());
    EXPECT_EQ(leaves.size(), 6u);
    EXPECT_EQ(et.getRoot()->getNumberOfSons(), 3);
    // Every leaf keeps its own branch length.
    const auto before = splits(start);
    const auto after = splits(et);
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) EXPECT_EQ(after.at({name}), before.at({name})) << name;
    // Exactly one internal split is new, and it keeps the moved branch's length.
    int changed = 0;
    for (const auto& [split, length] : after) {
      if (split.size() > 1 && before.count(split) == 0) {
        ++changed;
        EXPECT_TRUE(length == 0.05 || length == 0.06 || length == 0.07);
      }
    }
    EXPECT_EQ(changed, 1) << newick(et);
  }
}

TEST(ProposeNNITest, NeverChoosesTheRootOrALeaf) {
  ProposeNNI move;
  // A caterpillar: internal non-root nodes are the two inner pairs only.
  const tree start = mcmcFixtures::treeFromText("(A:0.1,B:0.2,((C:0.3,D:0.4):0.1,E:0.5):0.2);");
  std::set<std::string> results;
  for (std::int64_t seed = 1; seed <= 60; ++seed) {
    tree et(start);
    double alpha = 1.0;
    zorRandom::r = seed;
    move.proposeNewState(et, alpha, Proposal::SCALING);
    results.insert(newick(et));
  }
  // Every result is a neighbour of the start; none equals it.
  EXPECT_EQ(results.count(newick(start)), 0u);
  EXPECT_GE(results.size(), 2u);
}

TEST(ProposeNNITest, TreesWithoutInterchangeAreProposedUnchangedWithoutDraws) {
  ProposeNNI move;
  for (const char* text : {"(A:0.1,B:0.2,C:0.3);", "(A:0.1,B:0.2);"}) {
    tree et = mcmcFixtures::treeFromText(text);
    const std::string before = newick(et);
    double alpha = 0.5;
    zorRandom::r = 9;
    EXPECT_EQ(move.proposeNewState(et, alpha, Proposal::SCALING), 1.0);
    EXPECT_EQ(zorRandom::r, 9);
    EXPECT_EQ(newick(et), before);
  }
}

TEST(ProposeNNITest, OnlySonHasNoSiblingToSwapWith) {
  // Root -> A, B, Y; Y -> X (its only son); X -> C, D.
  tree start;
  tree::nodeP root = start.createRootNode();
  int id = 1;
  const auto leaf = [&](tree::nodeP father, const char* name) {
    tree::nodeP node = start.createNode(father, id++);
    node->setName(name);
    node->setDisToFather(0.1 * id);
    return node;
  };
  leaf(root, "A");
  leaf(root, "B");
  tree::nodeP y = leaf(root, "Y");
  tree::nodeP x = leaf(y, "X");
  leaf(x, "C");
  leaf(x, "D");
  ProposeNNI move;
  int unchanged = 0;
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    tree et(start);
    double alpha = 1.0;
    zorRandom::r = seed;
    move.proposeNewState(et, alpha, Proposal::SCALING);
    std::vector<tree::nodeP> leaves;
    et.getAllLeaves(leaves, et.getRoot());
    std::set<std::string> names;
    for (const tree::nodeP l : leaves) names.insert(l->name());
    EXPECT_EQ(names, (std::set<std::string>{"A", "B", "C", "D"})) << newick(et);
    if (newick(et) == newick(start)) ++unchanged;
  }
  EXPECT_GT(unchanged, 0);  // choosing X leaves the tree as it was
}

TEST(ProposeNNITest, RepeatedNamesMoveExactlyTheChosenNodes) {
  ProposeNNI move;
  // Two leaves named "dup": removal by name would take both away.
  const tree start = mcmcFixtures::treeFromText("((dup:0.1,B:0.2):0.05,(dup:0.3,D:0.4):0.06,(E:0.5,F:0.6):0.07);");
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    tree et(start);
    double alpha = 1.0;
    zorRandom::r = seed;
    move.proposeNewState(et, alpha, Proposal::SCALING);
    std::vector<tree::nodeP> leaves;
    et.getAllLeaves(leaves, et.getRoot());
    EXPECT_EQ(leaves.size(), 6u) << newick(et);
  }
}
