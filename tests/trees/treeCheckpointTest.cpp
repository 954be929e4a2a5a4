/*
 * Round-trips a tree through the checkpoint format and checks that damaged descriptions are
 * refused. Both tests fill a checkpointWriter and pass its bytes straight to a checkpointReader,
 * with P.ckp as the name that messages show. The first compares the loaded tree with the saved one
 * node by node; the second writes the fields by hand, so it has to follow the layout that load
 * reads.
 */
#include "trees/treeCheckpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>

#include "common/checkpointFile.h"
#include "testSupport.h"
#include "treeTestSupport.h"

using dendrix_v1_0_0::tree;
using dendrix_v1_0_0::treeCheckpoint;

namespace {

struct nodeRecord {
  int id;
  std::string name;
  // Bits rather than a double, so that equality is exact: 0.0 and -0.0 differ, and a NaN equals
  // itself.
  std::uint64_t lengthBits;
  int sons;
  bool operator==(const nodeRecord&) const = default;
};

std::vector<nodeRecord> records(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::vector<nodeRecord> out;
  for (const auto* node : nodes)
    out.push_back({node->id(), node->name(), std::bit_cast<std::uint64_t>(node->dis2father()), node->getNumberOfSons()});
  return out;
}

}  // namespace

// A tree whose nodes were relinked (an interchange: ids no longer in
// pre-order), with a length no decimal text keeps, comes back node for node.
TEST(treeCheckpointTest, RelinkedTreeComesBackNodeForNode) {
  tree et = treesTest::fromNewick("(a:0.1,'b c':0.2,((d:0.3,e:0.4):0.5,(f:0.6,g:0.7):0.8):0.9);");
  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  // The name must occur in the tree, since the result of the search is dereferenced without a
  // check.
  const auto named = [&](const std::string& name) {
    return *std::find_if(nodes.begin(), nodes.end(), [&](tree::nodeP n) { return n->name() == name; });
  };
  tree::nodeP d = named("d");
  tree::nodeP f = named("f");
  // Both fathers are fetched before setFather replaces them. A link is held twice, in the father's
  // sons and in the son's father, so the swap changes four places: (d,e),(f,g) becomes
  // (f,e),(d,g).
  tree::nodeP fd = d->father();
  tree::nodeP ff = f->father();
  *std::find(fd->sons.begin(), fd->sons.end(), d) = f;
  *std::find(ff->sons.begin(), ff->sons.end(), f) = d;
  d->setFather(ff);
  f->setFather(fd);
  d->setDisToFather(1.0 / 3.0);

  checkpointWriter out;
  treeCheckpoint::save(out, et);
  checkpointReader in("P.ckp", out.fileBytes());
  tree back = treeCheckpoint::load(in);
  in.expectEnd();
  EXPECT_EQ(records(back), records(et));
  EXPECT_EQ(back.getNodesNum(), et.getNodesNum());
  EXPECT_EQ(back.getLeavesNum(), et.getLeavesNum());
  EXPECT_EQ(treesTest::newick(back, true, 17), treesTest::newick(et, true, 17));
  // Indexed by id, not by traversal position; the interchange made the two differ.
  const std::vector<tree::nodeP> byId = treeCheckpoint::nodesById(back);
  for (const nodeRecord& r : records(et)) {
    ASSERT_NE(byId[static_cast<std::size_t>(r.id)], nullptr);
    EXPECT_EQ(byId[static_cast<std::size_t>(r.id)]->name(), r.name);
  }
}

TEST(treeCheckpointTest, DamagedDescriptionsAreRefused) {
  const auto refused = [](const std::vector<std::array<std::int64_t, 3>>& nodes, std::int64_t count,
                          const std::string& cause) {
    checkpointWriter out;
    out.section("tree");
    // The count sets the limits for what follows: with 3 nodes, ids and son counts must both lie
    // in 0 .. 2.
    out.putInt(count);
    for (const auto& [id, length, sons] : nodes) {
      out.putInt(id);
      out.putText("x");
      out.putDouble(static_cast<double>(length));
      out.putInt(sons);
    }
    checkpointReader in("P.ckp", out.fileBytes());
    vantrelTest::expectStop([&] { treeCheckpoint::load(in); }, 1,
                            "\nP.ckp: is not a complete checkpoint (" + cause + ")\n");
  };
  refused({{0, -1, 2}, {1, 1, 0}, {1, 1, 0}}, 3, "the node id 1 comes twice");
  refused({{0, -1, 2}, {1, 1, 0}, {3, 1, 0}}, 3, "a node's id is 3, outside 0 .. 2");
  // The root announces one son and node 1 none, so no branch is left for the third node.
  refused({{0, -1, 1}, {1, 1, 0}, {2, 1, 0}}, 3, "a tree's nodes outnumber its branches");
  refused({{0, -1, 3}, {1, 1, 0}, {2, 1, 0}}, 3, "a node's sons is 3, outside 0 .. 2");
  refused({{0, -1, 2}, {1, 1, 0}}, 2, "a node's sons is 2, outside 0 .. 1");
}
