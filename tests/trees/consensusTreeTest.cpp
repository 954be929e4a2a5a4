#include "trees/consensusTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "testSupport.h"
#include "treeTestSupport.h"
#include "trees/splitTable.h"
#include "trees/userTreeReader.h"

using dendrix_v1_0_0::consensusTree;
using dendrix_v1_0_0::splitTable;
using dendrix_v1_0_0::tree;
using treesTest::fromNewick;

namespace {

// The trees of newicks, a leaf named "ab" renamed "a b".
splitTable tableOf(const std::vector<std::string>& names, const std::vector<std::string>& newicks) {
  splitTable table(names);
  for (const std::string& text : newicks) {
    tree et = fromNewick(text);
    std::vector<tree::nodeP> leaves;
    et.getAllLeaves(leaves, et.getRoot());
    for (tree::nodeP leaf : leaves)
      if (leaf->name() == "ab") leaf->setName("a b");
    table.add(et);
  }
  return table;
}

}  // namespace

// Four trees of five leaves: AB and DE in three, AC and CE in one each. The
// leaves' lengths are means over all four trees, the inner branches' over
// the trees that hold them.
TEST(consensusTreeTest, MajoritySplitsWithTheirSharesAndMeanLengths) {
  const splitTable table = tableOf({"A", "B", "C", "D", "E"},
                                   {"((A:1,B:2):0.1,C:3,(D:4,E:5):0.2);", "((A:2,B:2):0.3,D:3,(C:4,E:5):0.7);",
                                    "((A:3,C:2):0.9,B:3,(D:4,E:5):0.4);", "(C:4,(D:4,E:5):0.6,(B:2,A:2):0.5);"});
  EXPECT_EQ(table.trees(), 4);
  EXPECT_EQ(table.find({"A", "B"}).count, 3);
  EXPECT_EQ(table.find({"C", "D", "E"}).count, 3);  // the same split from its other side
  EXPECT_DOUBLE_EQ(table.find({"A", "B"}).lengthSum, 0.1 + 0.3 + 0.5);
  EXPECT_EQ(table.find({"D", "E"}).count, 3);
  EXPECT_EQ(table.find({"A", "C"}).count, 1);
  EXPECT_EQ(table.find({"C", "E"}).count, 1);
  EXPECT_EQ(table.find({"A", "D"}).count, 0);
  EXPECT_EQ(table.find({"A"}).count, 4);
  EXPECT_EQ(consensusTree::majorityRule(table),
            "(A:2.000000,B:2.250000,(C:3.250000,(D:3.750000,E:5.000000)0.7500:0.400000)0.7500:0.300000);");
}

// A split held by exactly half of the trees is no majority; a tree rooted on
// a node of two sons has its root's branch once, its halves' lengths summed;
// names are quoted as Newick needs.
TEST(consensusTreeTest, HalfIsNoMajorityAndRootedTreesCountOneBranch) {
  const splitTable table = tableOf({"a b", "B", "C", "D"}, {"((ab:1,B:1):0.25,(C:1,D:1):0.5);", "((ab:1,C:1):0.2,B:1,D:1);"});
  EXPECT_EQ(table.find({"a b", "B"}).count, 1);
  EXPECT_DOUBLE_EQ(table.find({"a b", "B"}).lengthSum, 0.75);
  EXPECT_EQ(consensusTree::majorityRule(table), "('a b':1.000000,B:1.000000,C:1.000000,D:1.000000);");
  const splitTable two = tableOf({"a b", "B", "C", "D"}, {"((ab:1,B:1):0.25,(C:1,D:1):0.5);"});
  EXPECT_EQ(consensusTree::majorityRule(two), "('a b':1.000000,B:1.000000,(C:1.000000,D:1.000000)1.0000:0.750000);");
  EXPECT_EQ(consensusTree::majorityRule(splitTable({"A", "B", "C"})), "");
}

// Tables merged give the counts of one table of all the trees; leaves past
// the first 64 are counted as the first ones are.
TEST(consensusTreeTest, MergedTablesAndManyLeaves) {
  std::vector<std::string> names;
  std::string caterpillar = "L0:1";
  for (int i = 1; i < 70; ++i) {
    names.push_back("L" + std::to_string(i - 1));
    caterpillar = "(" + caterpillar + ",L" + std::to_string(i) + ":1):1";
  }
  names.push_back("L69");
  caterpillar = "(" + caterpillar.substr(1, caterpillar.size() - 4) + ");";
  splitTable first = tableOf(names, {caterpillar});
  const splitTable second = tableOf(names, {caterpillar, caterpillar});
  first.merge(second);
  EXPECT_EQ(first.trees(), 3);
  EXPECT_EQ(first.find({"L68", "L69"}).count, 3);
  EXPECT_EQ(first.find({"L67", "L68"}).count, 0);
  std::vector<std::string> upper;
  for (int i = 66; i < 70; ++i) upper.push_back("L" + std::to_string(i));
  std::vector<std::string> lower(names.begin(), names.begin() + 66);
  EXPECT_EQ(first.find(lower).count, 3);
  EXPECT_EQ(first.find(upper).count, 3);
  // 70 leaves, 67 inner branches of an unrooted binary tree
  EXPECT_EQ(first.splits().size(), 70U + 67U);
  const std::string text = consensusTree::majorityRule(first);
  EXPECT_EQ(std::count(text.begin(), text.end(), '('), 68);
  EXPECT_NE(text.find(")1.0000:"), std::string::npos);
}

TEST(consensusTreeTest, TreesOfOtherLeavesAreRefused) {
  splitTable table({"A", "B", "C", "D"});
  vantrelTest::expectStop([&] { table.add(fromNewick("(A:1,B:1,(C:1,X:1):1);")); }, 1,
                          testing::HasSubstr("split table: a tree has the unknown leaf X"));
  splitTable other({"A", "B", "C", "D"});
  vantrelTest::expectStop([&] { other.add(fromNewick("(A:1,B:1,C:1);")); }, 1,
                          testing::HasSubstr("split table: a tree has no leaf D"));
}

// The kept trees of a vantrel-rates run of dna12.fasta, counted by dendropy
// (split_distribution): every split with its count and mean length, and no
// other. The consensus holds the splits of more than half of them.
TEST(consensusTreeTest, SplitsOfARealTreesFileAreThoseDendropyCounts) {
  std::istringstream trees(vantrelTest::readFile(vantrelTest::dataPath("trees/dna12_vantrel_kept.trees")));
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) names.push_back((i < 10 ? "S0" : "S") + std::to_string(i));
  splitTable table(names);
  for (std::string line; std::getline(trees, line);)
    if (!line.empty()) table.add(fromNewick(line));
  std::istringstream expected(vantrelTest::readFile(vantrelTest::dataPath("trees/dna12_dendropy_splits.tsv")));
  std::size_t rows = 0;
  std::vector<std::string> majority;
  for (std::string line; std::getline(expected, line);) {
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields[0] == "# trees") {
      ASSERT_EQ(fields.size(), 2U) << line;
      EXPECT_EQ(table.trees(), std::stol(fields[1]));
      continue;
    }
    ASSERT_EQ(fields.size(), 3U) << line;
    std::vector<std::string> side;
    std::stringstream leaves(fields[0]);
    for (std::string leaf; std::getline(leaves, leaf, ',');) side.push_back(leaf);
    const splitTable::entry e = table.find(side);
    EXPECT_EQ(e.count, std::stol(fields[1])) << fields[0];
    EXPECT_NEAR(e.lengthSum / static_cast<double>(e.count), std::stod(fields[2]), 1e-12) << fields[0];
    if (side.size() > 1 && side.size() < 11 && 2 * e.count > table.trees()) {
      std::ostringstream support;
      support << ")" << std::fixed << std::setprecision(4) << static_cast<double>(e.count) / 236.0 << ":";
      majority.push_back(support.str());
    }
    ++rows;
  }
  EXPECT_EQ(table.splits().size(), rows);
  const std::string consensus = consensusTree::majorityRule(table);
  EXPECT_EQ(static_cast<std::size_t>(std::count(consensus.begin(), consensus.end(), ')')), majority.size() + 1);
  for (const std::string& support : majority) EXPECT_NE(consensus.find(support), std::string::npos) << support;
}
