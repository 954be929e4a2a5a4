#include "trees/nj.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "testSupport.h"
#include "treeTestSupport.h"

using dendrix_v1_0_0::tree;
using ::testing::ElementsAre;
using ::testing::StrEq;
using treesTest::newick;

namespace {

std::vector<std::string> namesOf(std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back(std::string(1, static_cast<char>('A' + i)));
  return names;
}

// A full table from its upper triangle, listed row by row.
VVdouble table(std::size_t n, std::initializer_list<double> upper) {
  VVdouble d(n, Vdouble(n, 0.0));
  // The list must hold n(n-1)/2 values. For n = 4, {2, 4, 4, 4, 4, 2} sets d(0,1) = 2, d(0,2) =
  // d(0,3) = d(1,2) = d(1,3) = 4 and d(2,3) = 2.
  auto value = upper.begin();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      d[i][j] = *value;
      d[j][i] = *value;
      ++value;
    }
  }
  return d;
}

std::vector<const tree::TreeNode*> allNodes(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  return nodes;
}

// A square distance table in the PHYLIP layout: the count, then per taxon a
// name and its row (wrapped over several lines).
void readPhylipTable(const std::string& path, VVdouble& distances, std::vector<std::string>& names) {
  std::ifstream in(path);
  // An unreadable file leaves n at 0 and both results empty, which the caller's check on the
  // number of names catches.
  std::size_t n = 0;
  in >> n;
  distances.assign(n, Vdouble(n, 0.0));
  names.assign(n, "");
  for (std::size_t i = 0; i < n; ++i) {
    in >> names[i];
    // Extraction skips line breaks like spaces, so wrapped rows need no special handling.
    for (std::size_t j = 0; j < n; ++j) in >> distances[i][j];
  }
}

}  // namespace

// Each length is half of the taxon's two distances minus the third: A = (3 + 4 - 5) / 2 = 1, B =
// (3 + 5 - 4) / 2 = 2, C = (4 + 5 - 3) / 2 = 3.
TEST(njTest, ThreeTaxaGiveTheirExactLengthsUnderARootNamedN1) {
  const tree et = NJalg::computeNJtree(table(3, {3, 4, 5}), namesOf(3));
  EXPECT_EQ(newick(et, true), "(A:1.000000,B:2.000000,C:3.000000);");
  EXPECT_EQ(et.getRoot()->name(), "N1");
  EXPECT_THAT(treesTest::ids(allNodes(et)), ElementsAre(0, 1, 2, 3));
  EXPECT_EQ(et.getNodesNum(), 4);
  EXPECT_EQ(et.getLeavesNum(), 3);
}

TEST(njTest, FourTaxaJoinTheFirstOfTwoEqualPairs) {
  // d(0,1) = d(2,3) = 2, the rest 4: M is -8 for both short pairs, -6 otherwise.
  const tree et = NJalg::computeNJtree(table(4, {2, 4, 4, 4, 4, 2}), namesOf(4));
  EXPECT_EQ(newick(et, true), "(C:1.000000,D:1.000000,(A:1.000000,B:1.000000)N2:2.000000);");
  // The joined node takes the next free id, 5, and comes after C and D among the root's sons, with
  // A and B (1 and 2) below it.
  EXPECT_THAT(treesTest::ids(allNodes(et)), ElementsAre(0, 3, 4, 5, 1, 2));
  EXPECT_EQ(et.getNodesNum(), 6);
  EXPECT_EQ(et.getLeavesNum(), 4);
}

// In the four-taxon table the row sums are 8, 8, 2.5 and 8.5, so M is -5 for both (0, 1) and (2,
// 3). The expected tree therefore also relies on the first of equal pairs being joined.
TEST(njTest, NegativeEstimatesAreClippedButTheRebuiltTableKeepsNegativeDistances) {
  // Three taxa breaking the triangle inequality: L(B) = 0.5 + (2 - 6) / 2 < 0.
  EXPECT_EQ(newick(NJalg::computeNJtree(table(3, {1, 5, 1}), namesOf(3))), "(A:2.500000,B:0.000000,C:2.500000);");
  // Joining (0, 1) puts C at distance (1 + 1 - 3) / 2 = -0.5 from the new
  // node; kept negative, it gives C -1.25 (written 0), D 1.75 and the new node
  // 0.75 (clipping it to 0 would give 0, 1.5 and 1).
  EXPECT_EQ(newick(NJalg::computeNJtree(table(4, {3, 1, 4, 1, 4, 0.5}), namesOf(4))),
            "(C:0.000000,D:1.750000,(A:1.500000,B:1.500000):0.750000);");
}

// Infinite distances turn M into inf - inf, which is NaN, and NaN compares false with everything.
// A search for a smaller value then finds no pair, yet the joining must still go on to a full
// tree.
TEST(njTest, TiesAndTablesWithoutAnyUsableValueJoinTheFirstPair) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double value : {1.0, inf, nan}) {
    const tree et = NJalg::computeNJtree(table(5, {value, value, value, value, value, value, value, value, value, value}),
                                         namesOf(5));
    const tree::TreeNode* first = nullptr;
    for (const tree::TreeNode* node : allNodes(et)) {
      // The root has id 0 and the five leaves 1 to 5, so 6 is the first joined node.
      if (node->id() == 6) first = node;
    }
    ASSERT_NE(first, nullptr) << value;
    // Stop here on a wrong count, since the next lines index both sons.
    ASSERT_EQ(first->getNumberOfSons(), 2) << value;
    EXPECT_EQ(first->getSon(0)->name(), "A") << value;
    EXPECT_EQ(first->getSon(1)->name(), "B") << value;
    EXPECT_EQ(et.getNodesNum(), 8) << value;
  }
}

TEST(njTest, TwoNamesOrFewerGiveTheStarTree) {
  const tree two = NJalg::computeNJtree(table(2, {0.8}), {"A", "B"});
  EXPECT_EQ(two.getRoot()->getNumberOfSons(), 2);
  // The distance 0.8 plays no part: each branch gets the fixed starting length, 0.3 in single
  // precision widened to double, hence the digits.
  EXPECT_EQ(two.getRoot()->getSon(1)->dis2father(), 0.30000001192092896);
  EXPECT_EQ(two.getRoot()->name(), "N1");
  EXPECT_EQ(newick(two), "(A:0.300000,B:0.300000);");

  const tree one = NJalg::computeNJtree(VVdouble{{0.0}}, {"A"});
  ASSERT_EQ(one.getRoot()->getNumberOfSons(), 1);
  // With a single name the root stays unnamed, unlike the N1 of the larger trees.
  EXPECT_EQ(one.getRoot()->name(), "");
  EXPECT_EQ(newick(one), "(A:0.300000);");

  const tree none = NJalg::computeNJtree(VVdouble{}, {});
  EXPECT_EQ(none.getRoot()->getNumberOfSons(), 0);

  const tree star = NJalg::startingTree(namesOf(4));
  EXPECT_THAT(treesTest::ids(allNodes(star)), ElementsAre(0, 1, 2, 3, 4));
  EXPECT_EQ(newick(star, true), "(A:0.300000,B:0.300000,C:0.300000,D:0.300000);");
  EXPECT_EQ(star.getRoot()->name(), "N1");
}

TEST(njTest, AdditiveDistancesGiveBackTheTreeTheyCameFrom) {
  const tree source(vantrelTest::dataPath("trees/sim12_fasttree_nosupport.tree"));
  const auto pathLengths = treesTest::leafDistances(source);
  std::vector<std::string> names;
  std::vector<const tree::TreeNode*> leaves;
  source.getAllLeaves(leaves, source.getRoot());
  for (const tree::TreeNode* leaf : leaves) names.push_back(leaf->name());
  VVdouble d(names.size(), Vdouble(names.size(), 0.0));
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      // Path lengths are keyed with the smaller name first, so the pair is ordered before the
      // lookup. Only the upper triangle is filled, so the result must not depend on the zeros left
      // below the diagonal.
      d[i][j] = pathLengths.at(names[i] < names[j] ? std::make_pair(names[i], names[j]) : std::make_pair(names[j], names[i]));
    }
  }

  const tree et = NJalg::computeNJtree(d, names);
  // On additive distances neighbor joining recovers the source tree, so the tolerance covers only
  // floating-point rounding.
  for (const auto& [pair, length] : treesTest::leafDistances(et)) EXPECT_NEAR(length, pathLengths.at(pair), 1e-12);
  EXPECT_EQ(treesTest::splits(et), treesTest::splits(source));

  // 2n - 2 nodes: ids 0 (root), 1 ... n (leaves in name order), then the
  // joined nodes; the root has three sons and every other internal node two.
  const std::size_t n = names.size();
  EXPECT_EQ(et.getNodesNum(), static_cast<int>(2 * n - 2));
  EXPECT_EQ(et.getLeavesNum(), static_cast<int>(n));
  std::set<int> ids;
  for (const tree::TreeNode* node : allNodes(et)) {
    ids.insert(node->id());
    if (node->getNumberOfSons() == 0) {
      EXPECT_EQ(node->name(), names[static_cast<std::size_t>(node->id() - 1)]);
    } else {
      EXPECT_EQ(node->getNumberOfSons(), node->isRoot() ? 3 : 2);
    }
  }
  // As many different ids as nodes, with 2n - 3 as the largest, means that the ids run from 0
  // without a gap. Five taxa, for example, would give 0 to 7.
  EXPECT_EQ(ids.size(), 2 * n - 2);
  EXPECT_EQ(*ids.rbegin(), static_cast<int>(2 * n - 3));
}

TEST(njTest, AgreesWithPhylipNeighborOnProteinDistances) {
  VVdouble d;
  std::vector<std::string> names;
  readPhylipTable(vantrelTest::dataPath("trees/sim12_protdist.txt"), d, names);
  ASSERT_EQ(names.size(), 12u);
  const tree neighbor(vantrelTest::dataPath("trees/sim12_neighbor.tree"));

  const tree et = NJalg::computeNJtree(d, names);
  EXPECT_EQ(treesTest::splits(et), treesTest::splits(neighbor));
  // The other program writes five decimals: each path adds at most eleven
  // rounding errors of 5e-6.
  const auto expected = treesTest::leafDistances(neighbor);
  // An unrooted tree of 12 leaves has 10 inner nodes, so a path has at most 11 branches: 11 * 5e-6
  // = 5.5e-5, just under the tolerance.
  for (const auto& [pair, length] : treesTest::leafDistances(et)) EXPECT_NEAR(length, expected.at(pair), 6e-5);
}

TEST(njTest, JoiningNodesOfDifferentFathersStops) {
  tree et = treesTest::fromNewick("((A,B),C,D);");
  tree::nodeP inner = et.getRoot()->getSon(0);
  const auto join = [&] { NJalg::SeparateNodes(et, inner->getSon(0), et.getRoot()->getSon(1)); };
  vantrelTest::expectStop([&] { join(); }, 1,
                          StrEq("\n error in function NJalg::SeparateNodes - nodes don't have the same father\n"));
  const auto badTable = [] { NJalg::computeNJtree(table(3, {1, 2, 3}), namesOf(4)); };
  vantrelTest::expectStop(
      [&] { badTable(); }, 1,
      StrEq("\n error in function NJalg::computeNJtree - the distance table must have one row and one column "
            "per name\n"));
}

namespace {

// The tree of the one-join functions, join after join, as computeNJtree
// built it before it kept one table of slots.
tree joinedOneByOne(VVdouble d, const std::vector<std::string>& names) {
  tree et = NJalg::startingTree(names);
  std::vector<tree::nodeP> current;
  et.getAllLeaves(current, et.getRoot());
  while (current.size() > 2) NJalg::NJiterate(et, current, d);
  et.create_names_to_internal_nodes();
  return tree(et);
}

}  // namespace

// Random tables of up to 300 taxa (the table of slots shrinks below half its
// width from 128; from 256 nodes on, three threads share a join), with ties
// (distances of a few values), negative joined distances (no triangle
// inequality), a diagonal that is not 0, NaN and infinite entries: the same
// tree, ids and lengths to the last bit, on one thread and on three.
TEST(njTest, TheTableOfSlotsGivesTheTreeOfTheOneJoinFunctions) {
  std::uint64_t state = 20270103;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  struct shape {
    std::size_t taxa;
    int kind;  // 0 continuous, 1 ties, 2 a diagonal and odd values
  };
  for (const shape s : {shape{3, 0}, shape{4, 1}, shape{7, 2}, shape{20, 0}, shape{33, 1}, shape{64, 0},
                        shape{130, 0}, shape{150, 1}, shape{140, 2}, shape{300, 1}, shape{270, 0}}) {
    SCOPED_TRACE(std::to_string(s.taxa) + " taxa, kind " + std::to_string(s.kind));
    VVdouble d(s.taxa, Vdouble(s.taxa, 0.0));
    for (std::size_t i = 0; i < s.taxa; ++i) {
      if (s.kind == 2) d[i][i] = uniform();
      for (std::size_t j = i + 1; j < s.taxa; ++j) {
        double value = uniform() * 2.0;
        if (s.kind == 1) value = std::floor(value * 3.0) / 2.0;
        if (s.kind == 2 && uniform() < 0.01) value = uniform() < 0.5 ? std::numeric_limits<double>::quiet_NaN() : 1e300;
        d[i][j] = value;
        d[j][i] = uniform();  // the lower triangle is never read
      }
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < s.taxa; ++i) names.push_back("T" + std::to_string(i + 1));
    const tree expected = joinedOneByOne(d, names);
    EXPECT_EQ(newick(NJalg::computeNJtree(d, names), true, 17), newick(expected, true, 17));
    for (const int threads : {1, 3}) {
      std::vector<std::pair<int, int>> seen;
      NJalg::run how;
      how.threads = threads;
      how.progress = [&seen](int joined, int joins) { seen.emplace_back(joined, joins); };
      const std::optional<tree> et = NJalg::computeNJtree(d, names, how);
      ASSERT_TRUE(et.has_value());
      EXPECT_EQ(newick(*et, true, 17), newick(expected, true, 17)) << threads << " threads";
      EXPECT_EQ(treesTest::ids(allNodes(*et)), treesTest::ids(allNodes(expected)));
      EXPECT_EQ(et->getLeavesNum(), expected.getLeavesNum());
      // one call per join, the last with three nodes left
      const int joins = static_cast<int>(s.taxa) - 2;
      ASSERT_EQ(seen.size(), static_cast<std::size_t>(joins));
      for (int k = 0; k < joins; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)], std::make_pair(k + 1, joins));
    }
  }
}

TEST(njTest, AStopFlagEndsTheJoinsWithoutATree) {
  VVdouble d = table(5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  std::atomic<bool> stop{true};
  NJalg::run how;
  how.stop = &stop;
  EXPECT_FALSE(NJalg::computeNJtree(d, namesOf(5), how).has_value());
  // set during the joins: the next join does not start
  stop = false;
  int calls = 0;
  how.progress = [&](int, int) {
    ++calls;
    stop = true;
  };
  EXPECT_FALSE(NJalg::computeNJtree(d, namesOf(5), how).has_value());
  EXPECT_EQ(calls, 1);
}
