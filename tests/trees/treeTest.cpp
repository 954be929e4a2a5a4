/*
 * Checks the tree class itself: building nodes, counting them, copying, assigning, moving, naming,
 * removing, rerooting and writing. Trees come from short texts or are built by hand with
 * createRootNode and createNode when ids or unusual shapes matter. A tree owns its nodes, and the
 * node and leaf counters are kept apart from the links between nodes, so several tests check
 * counters and structure separately. A length of -1 stands for a missing branch length, and a root
 * with exactly one son counts as a leaf; many expected values follow from these two rules.
 */
#include "trees/tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/logFile.h"
#include "testSupport.h"
#include "treeTestSupport.h"

using dendrix_v1_0_0::tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using treesTest::fromNewick;
using treesTest::newick;

namespace {

// On an empty tree getRoot() is null, and the list then stays empty.
std::vector<const tree::TreeNode*> allNodes(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  return nodes;
}

}  // namespace

TEST(treeTest, ConstantsHaveTheirExactValues) {
  EXPECT_EQ(tree::TREE_NULL, -1);
  // The constant is the float 0.3 widened to double, which is slightly more than the double 0.3.
  // Comparing with plain 0.3 would fail.
  EXPECT_EQ(tree::FLAT_LENGTH_VALUE, static_cast<double>(0.3f));
  // The formats are pinned as numbers, so reordering the enumeration shows up here.
  EXPECT_EQ(tree::PHYLIP_TREE, 0);
  EXPECT_EQ(tree::ANCESTOR_TREE, 1);
  EXPECT_EQ(tree::ANCESTORID_TREE, 2);
}

TEST(treeTest, CreateNodeCountsALeafOnlyWhenTheFatherAlreadyHadASon) {
  tree et;
  EXPECT_EQ(et.getRoot(), nullptr);
  EXPECT_EQ(et.getLeavesNum(), 0);
  EXPECT_EQ(et.getNodesNum(), 0);

  tree::nodeP root = et.createRootNode();
  EXPECT_EQ(root->id(), 0);
  EXPECT_EQ(root->name(), "");
  EXPECT_EQ(root->dis2father(), -1.0);
  // A lone root counts as one leaf, which is the starting point for the counting rule below.
  EXPECT_EQ(et.getLeavesNum(), 1);
  EXPECT_EQ(et.getNodesNum(), 1);

  tree::nodeP first = et.createNode(root, 1);
  EXPECT_EQ(et.getLeavesNum(), 1);  // the son replaces the root as the leaf
  // From the second son on, each new son adds a leaf: 1 after the first, then 2, then 3.
  et.createNode(root, 2);
  et.createNode(root, 3);
  EXPECT_EQ(et.getLeavesNum(), 3);
  EXPECT_EQ(et.getNodesNum(), 4);
  EXPECT_EQ(first->father(), root);
  EXPECT_EQ(first->dis2father(), -1.0);
  EXPECT_THAT(treesTest::ids(allNodes(et)), ElementsAre(0, 1, 2, 3));

  // The father had no son, so one leaf replaces another and the count stays 3; the next son raises
  // it to 4. The ids 7 and 8 leave gaps, which shows that the counters do not follow the ids.
  et.createNode(first, 7);  // a son of a leaf: the leaf becomes internal
  EXPECT_EQ(et.getLeavesNum(), 3);
  et.createNode(first, 8);
  EXPECT_EQ(et.getLeavesNum(), 4);
  EXPECT_EQ(et.getNodesNum(), 6);

  // The counters restart and the earlier nodes are no longer part of the tree, so the new root is
  // fetched through getRoot() and the old pointers are not used again.
  et.createRootNode();  // starts over
  EXPECT_EQ(et.getNodesNum(), 1);
  EXPECT_EQ(et.getRoot()->getNumberOfSons(), 0);
}

TEST(treeTest, ARootWithOneSonIsALeaf) {
  tree et;
  tree::nodeP root = et.createRootNode();
  tree::nodeP x = et.createNode(root, 1);
  et.createNode(x, 2);
  et.createNode(x, 3);
  EXPECT_TRUE(root->isRoot());
  EXPECT_TRUE(root->isLeaf());
  EXPECT_FALSE(root->isInternal());
  EXPECT_TRUE(x->isInternal());

  std::vector<tree::nodeP> list;
  et.getAllLeaves(list, root);
  // The root comes first because it is a leaf too, and x is left out as the only internal node.
  EXPECT_THAT(list, ElementsAre(root, x->getSon(0), x->getSon(1)));
  // The list still holds three leaves at this point; the call must replace them, not add to them.
  et.getAllHTUs(list, root);
  EXPECT_THAT(list, ElementsAre(x));
  EXPECT_EQ(et.getSonOfRootIfRootIsAleaf(), x);

  // A second son ends the root's standing as a leaf, so there is no longer a son to return.
  et.createNode(root, 4);
  EXPECT_FALSE(root->isLeaf());
  EXPECT_EQ(et.getSonOfRootIfRootIsAleaf(), nullptr);
}

TEST(treeTest, QueriesEmptyTheirListAndFindNothingFromANullStart) {
  const tree et = fromNewick("((A,B),D);");
  std::vector<const tree::TreeNode*> list = allNodes(et);
  ASSERT_EQ(list.size(), 5u);
  // The list is filled beforehand, so that an empty result proves it was cleared even though there
  // was no node to start from.
  et.getAllLeaves(list, nullptr);
  EXPECT_THAT(list, IsEmpty());
  list = allNodes(et);
  // A query covers only the part of the tree below its starting node, and that node is included.
  et.getAllHTUs(list, et.getRoot()->getSon(0));
  EXPECT_THAT(treesTest::names(list), ElementsAre("N2"));
  et.getAllNodes(list, et.getRoot()->getSon(0));
  EXPECT_THAT(treesTest::names(list), ElementsAre("N2", "A", "B"));

  const tree empty;
  EXPECT_THAT(allNodes(empty), IsEmpty());
  EXPECT_FALSE(empty.WithBranchLength());
}

TEST(treeTest, CopyIsDeepKeepsIdsNamesAndLengthsAndRecountsTheCounters) {
  tree source;
  tree::nodeP root = source.createRootNode();
  // The root gets an unusual id and a length on purpose: the copy must give its root id 0 and
  // length -1, while the other nodes keep theirs.
  root->setID(9);
  root->setName("R");
  root->setDisToFather(0.7);
  tree::nodeP x = source.createNode(root, 3);
  x->setName("X");
  x->setDisToFather(0.25);
  tree::nodeP a = source.createNode(x, 12);
  a->setName("A");
  a->setDisToFather(0.5);
  tree::nodeP b = source.createNode(x, 4);
  b->setName("B");
  tree::nodeP d = source.createNode(root, 7);
  d->setName("D");
  d->setDisToFather(1.5);

  const tree copy(source);
  const std::vector<const tree::TreeNode*> nodes = allNodes(copy);
  // The ids 3, 12, 4 and 7 are copied as they are and not renumbered by position.
  EXPECT_THAT(treesTest::ids(nodes), ElementsAre(0, 3, 12, 4, 7));
  EXPECT_THAT(treesTest::names(nodes), ElementsAre("R", "X", "A", "B", "D"));
  EXPECT_EQ(copy.getRoot()->dis2father(), -1.0);
  EXPECT_EQ(nodes[1]->dis2father(), 0.25);
  EXPECT_EQ(nodes[2]->dis2father(), 0.5);
  EXPECT_EQ(nodes[3]->dis2father(), -1.0);
  EXPECT_EQ(nodes[4]->dis2father(), 1.5);
  EXPECT_EQ(nodes[2]->father(), nodes[1]);
  EXPECT_EQ(copy.getLeavesNum(), 3);
  // Counted from the nodes copied, so the high id 12 has no influence.
  EXPECT_EQ(copy.getNodesNum(), 5);

  // No node is shared: changing the source leaves the copy as it was.
  a->setDisToFather(9.0);
  // One change touches a value and the other a son list, so both shared nodes and shared lists
  // would be noticed.
  source.removeNodeFromSonListOfItsFather(d);
  EXPECT_EQ(nodes[2]->dis2father(), 0.5);
  EXPECT_EQ(copy.getRoot()->getNumberOfSons(), 2);
  for (const tree::TreeNode* node : nodes) {
    EXPECT_NE(node, root);
    EXPECT_NE(node, a);
  }
}

TEST(treeTest, AssignmentCopiesButAnEmptySourceOrItselfLeavesTheTargetUnchanged) {
  tree target = fromNewick("(A:1,B:2,C:3);");
  const tree source = fromNewick("((D:1,E:2):3,F:4);");
  target = source;
  EXPECT_EQ(newick(target, true), "((D:1.000000,E:2.000000)N2:3.000000,F:4.000000);");
  EXPECT_EQ(target.getNodesNum(), 5);

  // An empty source leaves the target as it was, whether it is a temporary or a named tree. To
  // empty a tree, clear() is the call to use.
  target = tree();
  EXPECT_EQ(newick(target, true), "((D:1.000000,E:2.000000)N2:3.000000,F:4.000000);");
  const tree empty;
  target = empty;
  EXPECT_EQ(target.getNodesNum(), 5);
  const tree& self = target;
  // Assigning a tree to itself must not release the nodes it is about to read.
  target = self;
  EXPECT_EQ(newick(target, true), "((D:1.000000,E:2.000000)N2:3.000000,F:4.000000);");

  // Nodes of the earlier contents are given out again: nothing of them
  // (sons, father, id, name, length) may show through.
  tree reused = fromNewick("(((A:1,B:2):3,(C:4,D:5):6):7,E:8,F:9);");
  // D and F have no length here, so a value left over from the earlier tree would show instead of
  // -1. The third node in pre-order is D.
  const tree sparse = fromNewick("((D,E:2):3,F);");
  reused = sparse;
  const tree fresh(sparse);
  EXPECT_EQ(newick(reused, true), newick(fresh, true));
  EXPECT_EQ(treesTest::ids(allNodes(reused)), treesTest::ids(allNodes(fresh)));
  EXPECT_EQ(allNodes(reused)[2]->dis2father(), -1.0);
  EXPECT_EQ(reused.getNodesNum(), 5);
  EXPECT_EQ(reused.getLeavesNum(), 3);
  // Growing again from five nodes to ten needs more nodes than the tree now holds.
  reused = fromNewick("(((A:1,B:2):3,(C:4,D:5):6):7,E:8,F:9);");
  EXPECT_EQ(newick(reused, true), "(((A:1.000000,B:2.000000)N3:3.000000,(C:4.000000,D:5.000000)N4:6.000000)N2:7.000000,E:8.000000,F:9.000000);");

  tree moved(std::move(target));
  EXPECT_EQ(newick(moved), "((D:1.000000,E:2.000000):3.000000,F:4.000000);");
  EXPECT_EQ(target.getRoot(), nullptr);  // NOLINT: the moved-from tree is empty
  EXPECT_EQ(target.getNodesNum(), 0);
  // A moved-from tree can still be cleared and stays at zero leaves.
  target.clear();
  EXPECT_EQ(target.getLeavesNum(), 0);
}

TEST(treeTest, MultipleAllBranchesByFactorScalesEveryBranchAndKeepsTheRootWithoutLength) {
  tree et = fromNewick("((A:0.1,B:0.2):0.05,D);");
  et.multipleAllBranchesByFactor(2.0);
  // The factor applies to the stored value, so the missing length of D goes from -1 to -2. The
  // root is left out and keeps -1.
  EXPECT_EQ(newick(et), "((A:0.200000,B:0.400000):0.100000,D:-2.000000);");
  EXPECT_EQ(et.getRoot()->dis2father(), -1.0);

  tree empty;
  empty.multipleAllBranchesByFactor(2.0);
  EXPECT_EQ(empty.getRoot(), nullptr);
}

TEST(treeTest, WithBranchLengthLooksAtTheFirstBranchOfTheRootOnly) {
  // Only the first son of the root decides. "(A:0.1,B,C);" gives true although B and C have no
  // length, and "(A,B:0.1,C:0.2);" gives false although they do. A length of 0 counts as present,
  // since only -1 means missing.
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"(A,B,C);", false},
      {"(A:0.1,B,C);", true},
      {"(A,B:0.1,C:0.2);", false},
      {"((A,B):0,C);", true},
  };
  for (const auto& c : cases) EXPECT_EQ(fromNewick(c.text).WithBranchLength(), c.expected) << c.text;
  tree lone;
  lone.createRootNode();
  EXPECT_FALSE(lone.WithBranchLength());
}

TEST(treeTest, InternalNodesAreNamedInPreOrderAndLeavesKeepTheirNames) {
  tree et;
  tree::nodeP root = et.createRootNode();
  tree::nodeP x = et.createNode(root, 1);
  // An internal node's earlier name is overwritten: "old" becomes N2.
  x->setName("old");
  tree::nodeP y = et.createNode(x, 2);
  et.createNode(y, 3)->setName("A");
  et.createNode(y, 4)->setName("B");
  et.createNode(x, 5)->setName("C");
  tree::nodeP z = et.createNode(root, 6);
  et.createNode(z, 7)->setName("D");
  et.createNode(z, 8)->setName("E");
  et.create_names_to_internal_nodes();
  // Numbers follow the pre-order walk and count internal nodes only, so z is N4 although its id is
  // 6.
  EXPECT_THAT(treesTest::names(allNodes(et)), ElementsAre("N1", "N2", "N3", "A", "B", "C", "N4", "D", "E"));

  tree leafRooted;  // a root with one son is a leaf and keeps its name
  tree::nodeP r = leafRooted.createRootNode();
  r->setName("A");
  tree::nodeP w = leafRooted.createNode(r, 1);
  leafRooted.createNode(w, 2)->setName("B");
  leafRooted.createNode(w, 3)->setName("C");
  leafRooted.create_names_to_internal_nodes();
  EXPECT_THAT(treesTest::names(allNodes(leafRooted)), ElementsAre("A", "N1", "B", "C"));
}

TEST(treeTest, RemoveNodeFromSonListRemovesEverySonOfThatName) {
  tree et;
  tree::nodeP root = et.createRootNode();
  tree::nodeP a1 = et.createNode(root, 1);
  a1->setName("A");
  et.createNode(root, 2)->setName("X");
  et.createNode(root, 3)->setName("A");
  et.createNode(root, 4)->setName("Y");
  et.removeNodeFromSonListOfItsFather(a1);
  // Sons are matched by name and not by pointer, so the second A goes as well. Callers need unique
  // names among brothers if only one is to go.
  EXPECT_THAT(treesTest::names(allNodes(et)), ElementsAre("", "X", "Y"));
  // Removal only changes the father's son list. The removed node keeps its father pointer, and the
  // counters stay at 5 nodes and 4 leaves.
  EXPECT_EQ(a1->father(), root);
  EXPECT_EQ(et.getNodesNum(), 5);
  EXPECT_EQ(et.getLeavesNum(), 4);
  et.removeNodeFromSonListOfItsFather(root);  // no father: nothing to do
  EXPECT_EQ(root->getNumberOfSons(), 2);
}

TEST(treeTest, LengthBetweenNodesIsTheLengthOfTheBranchJoiningThem) {
  const tree et = fromNewick("((A:0.1,B:0.2):0.05,D:0.3);");
  const tree::TreeNode* inner = et.getRoot()->getSon(0);
  const tree::TreeNode* a = inner->getSon(0);
  EXPECT_EQ(et.lengthBetweenNodes(a, inner), 0.1);
  EXPECT_EQ(et.lengthBetweenNodes(inner, a), 0.1);
  EXPECT_EQ(et.lengthBetweenNodes(et.getRoot(), inner), 0.05);
  // A and B are brothers with no branch between them. The result is -1, not the path length 0.3
  // through their father.
  EXPECT_EQ(et.lengthBetweenNodes(a, inner->getSon(1)), -1.0);
}

TEST(treeTest, RootAtKeepsEveryPathLengthAndTheSetOfIds) {
  const std::string text = "(A:0.1,(B:0.2,(C:0.3,D:0.4):0.5):0.6,(E:0.7,F:0.8):0.9);";
  // The targets are a leaf beside the root, a deep leaf, a deep internal node and an internal son
  // of the root, so one or several branches have to be turned round.
  for (const std::string target : {"A", "C", "N3", "N4"}) {
    tree et = fromNewick(text);
    const auto before = treesTest::leafDistances(et);
    std::vector<tree::nodeP> nodes;
    et.getAllNodes(nodes, et.getRoot());
    tree::nodeP node = nullptr;
    for (tree::nodeP n : nodes) {
      if (n->name() == target) node = n;
    }
    ASSERT_NE(node, nullptr) << target;
    // The new root takes id 0 and the old root takes the id this frees. Rooting at C, which has id
    // 5, gives C id 0 and the old root id 5, so the set 0 to 9 stays complete.
    const int oldId = node->id();
    tree::nodeP oldRoot = et.getRoot();

    et.rootAt(node);
    EXPECT_EQ(et.getRoot(), node) << target;
    EXPECT_EQ(node->father(), nullptr);
    EXPECT_EQ(node->dis2father(), -1.0);
    EXPECT_EQ(node->id(), 0);
    EXPECT_EQ(oldRoot->id(), oldId);
    EXPECT_EQ(et.getNodesNum(), 10);
    et.getAllNodes(nodes, et.getRoot());
    std::vector<int> idList;
    for (tree::nodeP n : nodes) idList.push_back(n->id());
    // The pre-order differs after rerooting, so the ids are sorted before they are compared.
    std::sort(idList.begin(), idList.end());
    EXPECT_THAT(idList, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9)) << target;

    // The leaves are the same nodes ("A" is a leaf root when rooted at it).
    const auto after = treesTest::leafDistances(et);
    // The sizes are compared first because at() throws for a pair that is not there.
    ASSERT_EQ(after.size(), before.size()) << target;
    // Compared with a tolerance, since the branches may be added in another order and round
    // differently. The path from A to C is 0.1 + 0.6 + 0.5 + 0.3 = 1.5 from any root.
    for (const auto& [pair, length] : before) EXPECT_DOUBLE_EQ(after.at(pair), length) << target;
    // A copy of the re-rooted tree still has distinct ids.
    const tree copy(et);
    // Copying sets the root's id to 0. If rerooting had left 0 on the old root, the copy would
    // hold that id twice.
    EXPECT_EQ(copy.getRoot()->id(), 0);
  }
}

TEST(treeTest, RootAtALeafWritesTheLeafBesideItsSon) {
  tree et = fromNewick("(A:0.1,B:0.2,C:0.3);");
  std::vector<tree::nodeP> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  et.rootAt(leaves[0]);
  // The old root N1 is now the only son of A and carries the 0.1 that A had. A itself is written
  // as a leaf of length 0.0 beside it.
  EXPECT_EQ(newick(et, true), "(A:0.0,(B:0.200000,C:0.300000)N1:0.100000);");
}

TEST(treeTest, StreamOperatorWritesTheAncestorTableWithoutLengths) {
  const tree et = fromNewick("((A:0.1,Bb:0.2):0.05,D:0.3);");
  std::ostringstream viaOperator;
  std::ostringstream viaOutput;
  viaOperator << et;
  et.output(viaOutput, tree::ANCESTOR_TREE, false);
  // Cuts off the first line, whose creation time may differ between the two outputs.
  const auto body = [](const std::string& text) { return text.substr(text.find('\n') + 1); };
  EXPECT_EQ(body(viaOperator.str()), body(viaOutput.str()));
  EXPECT_EQ(body(viaOperator.str()), "namefather  sons\nA  N2     \nBb N2     \nD  N1     \nN1 root! N2 D\nN2 N1      A Bb\n\n");
}

TEST(treeTest, WritingAnEmptyTreeWritesNothingAndLogsIt) {
  std::ostringstream log;
  // The log stream is a shared static pointer. It is set back to null below, before the local
  // stream it points to is destroyed.
  myLog::_out = &log;
  std::ostringstream out;
  const tree empty;
  empty.output(out);
  empty.output(out, tree::ANCESTOR_TREE, true);
  myLog::_out = nullptr;
  EXPECT_EQ(out.str(), "");
  // Each of the two output calls logs " empty tree " once, with a blank on either side, hence the
  // two blanks in the middle.
  EXPECT_EQ(log.str(), " empty tree  empty tree ");
}

TEST(treeTest, OutputToAFileTruncatesItAndAnUnopenablePathIsIgnored) {
  const vantrelTest::ScratchDir dir;
  const std::string path = dir.file("t.txt");
  // The old content is longer than the new text, so anything not cut off would remain visible at
  // the end.
  vantrelTest::writeFile(path, "old content that is longer than the tree\n");
  const tree et = fromNewick("(A:1,B:2,C:3);");
  et.output(path, tree::PHYLIP_TREE, false);
  EXPECT_EQ(vantrelTest::readFile(path), "(A:1.000000,B:2.000000,C:3.000000);\n");
  // The folder "missing" does not exist, so the file cannot be opened. The call returns normally
  // and nothing is created.
  et.output(dir.file("missing/t.txt"));
  EXPECT_EQ(vantrelTest::readFile(dir.file("missing/t.txt")), "");
}
