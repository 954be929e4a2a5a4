/*
 * Checks the iterators that walk a tree from the root down, fathers before sons, and from the
 * leaves up, sons before fathers. Each walk starts with first() and goes on with next() until a
 * null pointer comes back. The visited names are compared with fixed lists or with simple
 * recursive walks over the same tree. Further tests cover the empty tree, calls past the end and
 * changing nodes during a walk.
 */
#include "trees/treeIt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "treeTestSupport.h"

using dendrix_v1_0_0::tree;
using dendrix_v1_0_0::treeIterDownTopConst;
using dendrix_v1_0_0::treeIterTopDown;
using dendrix_v1_0_0::treeIterTopDownConst;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using treesTest::fromNewick;

namespace {

// Works for the const and the mutable iterators alike, since auto takes whichever node pointer
// first() returns. first() has to come before next(), because it sets the starting point.
template <class Iter>
std::vector<std::string> walk(Iter it) {
  std::vector<std::string> visited;
  for (auto node = it.first(); node != nullptr; node = it.next()) visited.push_back(node->name());
  return visited;
}

// Recursive orders, written independently of the walkers' index stacks.
void preOrder(const tree::TreeNode* node, std::vector<std::string>& out) {
  // The name goes in before the sons are visited; postOrder differs only in adding it afterwards.
  // Both need a non-null node.
  out.push_back(node->name());
  for (const tree::TreeNode* son : node->sons) preOrder(son, out);
}

void postOrder(const tree::TreeNode* node, std::vector<std::string>& out) {
  for (const tree::TreeNode* son : node->sons) postOrder(son, out);
  out.push_back(node->name());
}

}  // namespace

TEST(treeItTest, PreAndPostOrderOfASmallTree) {
  tree et;
  tree::nodeP r = et.createRootNode();
  r->setName("R");
  tree::nodeP x = et.createNode(r, 1);
  x->setName("X");
  et.createNode(x, 2)->setName("A");
  et.createNode(x, 3)->setName("B");
  et.createNode(r, 4)->setName("D");
  EXPECT_THAT(walk(treeIterTopDownConst(et)), ElementsAre("R", "X", "A", "B", "D"));
  EXPECT_THAT(walk(treeIterTopDown(et)), ElementsAre("R", "X", "A", "B", "D"));
  // X comes after its sons A and B but before its brother D, and the root is last.
  EXPECT_THAT(walk(treeIterDownTopConst(et)), ElementsAre("A", "B", "X", "D", "R"));
}

TEST(treeItTest, WalksAgreeWithRecursiveOrdersOnIrregularTrees) {
  // Nodes with one, two, three and four sons, a leaf root and a lone root.
  tree leafRoot;
  tree::nodeP r = leafRoot.createRootNode();
  r->setName("r");
  tree::nodeP s = leafRoot.createNode(r, 1);
  s->setName("s");
  leafRoot.createNode(s, 2)->setName("t");
  leafRoot.createNode(s, 3)->setName("u");
  tree lone;
  lone.createRootNode()->setName("alone");

  // The first text mixes one son in (B), two in (H,I), three at the root and four in (D,E,F,...).
  // The second is a chain of one-son nodes, where a walk must climb several levels at once. The
  // hand-made trees are moved in, so leafRoot and lone are empty from here on.
  const tree cases[] = {fromNewick("((A,(B),C),(D,E,F,(G,(H,I))),J);"), fromNewick("(((((A)))),B);"),
                        std::move(leafRoot), std::move(lone)};
  for (const tree& et : cases) {
    std::vector<std::string> pre;
    std::vector<std::string> post;
    preOrder(et.getRoot(), pre);
    postOrder(et.getRoot(), post);
    EXPECT_THAT(walk(treeIterTopDownConst(et)), ElementsAreArray(pre));
    EXPECT_THAT(walk(treeIterDownTopConst(et)), ElementsAreArray(post));
    // getAllNodes has to give the same order as the top-down iterator, as other tests rely on it
    // for their expected lists.
    std::vector<const tree::TreeNode*> nodes;
    et.getAllNodes(nodes, et.getRoot());
    EXPECT_THAT(treesTest::names(nodes), ElementsAreArray(pre));
  }
}

TEST(treeItTest, AnEmptyTreeYieldsNothingAndTheEndIsSticky) {
  const tree empty;
  EXPECT_EQ(treeIterTopDownConst(empty).first(), nullptr);
  EXPECT_EQ(treeIterDownTopConst(empty).first(), nullptr);
  treeIterTopDownConst pre(empty);
  // On an empty tree next() must also give null after first() has found nothing.
  pre.first();
  EXPECT_EQ(pre.next(), nullptr);

  const tree et = fromNewick("(A,B);");
  treeIterDownTopConst post(et);
  // The empty body only runs the walk to its end, so that the calls below start from a finished
  // iterator.
  for (auto node = post.first(); node != nullptr; node = post.next()) {
  }
  EXPECT_EQ(post.next(), nullptr);
  // A second call shows that the end state lasts and the walk does not start again.
  EXPECT_EQ(post.next(), nullptr);
  treeIterTopDownConst top(et);
  for (auto node = top.first(); node != nullptr; node = top.next()) {
  }
  EXPECT_EQ(top.next(), nullptr);
}

TEST(treeItTest, TheMutableWalkCanChangeNodes) {
  tree et = fromNewick("((A:1,B:2):3,C:4);");
  treeIterTopDown it(et);
  for (tree::nodeP node = it.first(); node != nullptr; node = it.next()) {
    // The root is skipped because it has no branch above it, and its length must stay at the
    // "none" value. Changing lengths leaves the son lists alone, so the walk can go on; the inner
    // branch goes from 3 to 3.5.
    if (!node->isRoot()) node->setDisToFather(node->dis2father() + 0.5);
  }
  EXPECT_EQ(treesTest::newick(et), "((A:1.500000,B:2.500000):3.500000,C:4.500000);");
}
