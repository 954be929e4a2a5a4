/*
 * Checks how a tree whose root has two sons is unrooted and how a node is found by name. Trees
 * come from fromNewick, which names the internal nodes before the call under test, so a name such
 * as N3 in an expected result shows which node survived. Most results are compared as Newick text;
 * ids and counters, which that text lacks, are checked on their own.
 */
#include "trees/treeUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "treeTestSupport.h"

using dendrix_v1_0_0::findNodeByName;
using dendrix_v1_0_0::rootToUnrootedTree;
using dendrix_v1_0_0::tree;
using ::testing::ElementsAre;
using treesTest::fromNewick;
using treesTest::newick;

TEST(treeUtilTest, RootToUnrootedTreeMergesTheTwoRootBranches) {
  const struct {
    const char* before;
    const char* after;  // with internal names
  } cases[] = {
      // Three sons, or two leaf sons: unchanged.
      {"(A:1,B:2,C:3);", "(A:1.000000,B:2.000000,C:3.000000);"},
      {"(A:1,B:2);", "(A:1.000000,B:2.000000);"},
      // X (A, B) is removed: A takes its place, B goes to the end, Y spans both branches.
      {"((A:1,B:2):3,(D:4,E:5):6);", "(A:1.000000,(D:4.000000,E:5.000000)N3:9.000000,B:2.000000);"},
      // The first son is a leaf: the second is removed and the leaf absorbs its branch.
      {"(A:1,(B:2,D:3):4);", "(A:5.000000,B:2.000000,D:3.000000);"},
      {"(A:1,((B:2,C:3):4,D:5):6);", "(A:7.000000,(B:2.000000,C:3.000000)N3:4.000000,D:5.000000);"},
      // A missing length adds nothing; two missing lengths stay missing.
      {"((A:1,B:2),(D:4,E:5):6);", "(A:1.000000,(D:4.000000,E:5.000000)N3:6.000000,B:2.000000);"},
      {"((A,B),(D,E));", "(A:-1.000000,(D:-1.000000,E:-1.000000)N3:-1.000000,B:-1.000000);"},
  };
  for (const auto& c : cases) {
    // rootToUnrootedTree changes the tree in place, so each case parses its own. In the third case
    // N2 is the node removed and N3 keeps its name, with 3 + 6 = 9 as its length.
    tree et = fromNewick(c.before);
    rootToUnrootedTree(et);
    EXPECT_EQ(newick(et, true), c.after) << c.before;
  }
}

TEST(treeUtilTest, AnUnrootedTreeReadWithoutLengthsStillHasNone) {
  tree et = fromNewick("(A,(B,D));");
  rootToUnrootedTree(et);
  EXPECT_EQ(et.getRoot()->getNumberOfSons(), 3);
  // A missing length is written as -1, so summing two as plain numbers would give -2 and look like
  // a real value.
  EXPECT_FALSE(et.WithBranchLength());
}

TEST(treeUtilTest, RootToUnrootedTreeRenumbersTheNodesAndSetsTrueCounts) {
  tree et = fromNewick("((A:1,B:2):3,((D:4,E:5):6,F:7):8);");
  rootToUnrootedTree(et);
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  // Nine nodes were parsed; N2 is gone, so eight remain. Names stay as they were while ids run
  // again from 0 in pre-order.
  EXPECT_THAT(treesTest::names(nodes), ElementsAre("N1", "A", "N3", "N4", "D", "E", "F", "B"));
  EXPECT_THAT(treesTest::ids(nodes), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(et.getNodesNum(), 8);
  EXPECT_EQ(et.getLeavesNum(), 5);
  const tree copy(et);
  std::vector<const tree::TreeNode*> copied;
  copy.getAllNodes(copied, copy.getRoot());
  // Ids must stay below the node count, or a table sized by getNodesNum() and indexed by id()
  // would overrun.
  for (const tree::TreeNode* node : copied) EXPECT_LT(node->id(), copy.getNodesNum());
  EXPECT_EQ(copy.getNodesNum(), 8);

  tree untouched = fromNewick("(A:1,B:2,(C:3,D:4):5);");
  // With six nodes no renumbering would give 42, so its survival shows that a root with three sons
  // is left alone.
  untouched.getRoot()->getSon(2)->setID(42);
  rootToUnrootedTree(untouched);
  EXPECT_EQ(untouched.getRoot()->getSon(2)->id(), 42);
  EXPECT_EQ(untouched.getNodesNum(), 6);
}

TEST(treeUtilTest, FindNodeByNameFindsTheFirstExactMatchInPreOrder) {
  tree et = fromNewick("((A:1,B:2):3,(a:4,A:5):6);");
  const tree& view = et;
  ASSERT_NE(findNodeByName(et, "A"), nullptr);
  // Two leaves are named A, with lengths 1 and 5; the length tells which one was returned.
  EXPECT_EQ(findNodeByName(et, "A")->dis2father(), 1.0);
  EXPECT_EQ(findNodeByName(view, "a")->dis2father(), 4.0);
  EXPECT_EQ(findNodeByName(view, "N3"), view.getRoot()->getSon(1));
  EXPECT_EQ(findNodeByName(et, "b"), nullptr);
  EXPECT_EQ(findNodeByName(et, "A "), nullptr);
  // A default-constructed tree holds no match, and the lookup must return null for it too.
  EXPECT_EQ(findNodeByName(tree(), "A"), nullptr);
}
