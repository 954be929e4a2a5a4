// Random trees of the reconstructed birth-death process: their shape, their
// length, their repeat from a seed, and the published moments of Yule trees.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "simulation/randomTree.h"

using dendrix_v1_0_0::tree;

namespace {

std::string newick(const tree& t) {
  std::ostringstream text;
  text.precision(17);
  t.output(text);
  return text.str();
}

double distanceToRoot(const tree::TreeNode* node) {
  double sum = 0.0;
  for (; !node->isRoot(); node = node->father()) sum += node->dis2father();
  return sum;
}

// The path length between two nodes, through their most recent common ancestor.
double pathLength(const tree::TreeNode* a, const tree::TreeNode* b) {
  std::set<const tree::TreeNode*> above;
  for (const tree::TreeNode* node = a; node != nullptr; node = node->father()) above.insert(node);
  const tree::TreeNode* meet = b;
  while (above.count(meet) == 0) meet = meet->father();
  return distanceToRoot(a) + distanceToRoot(b) - 2.0 * distanceToRoot(meet);
}

const tree::TreeNode* leafNamed(const tree& t, const std::string& name) {
  std::vector<const tree::TreeNode*> leaves;
  t.getAllLeaves(leaves, t.getRoot());
  for (const tree::TreeNode* leaf : leaves)
    if (leaf->name() == name) return leaf;
  return nullptr;
}

int cherries(const tree& t) {
  std::vector<const tree::TreeNode*> nodes;
  t.getAllHTUs(nodes, t.getRoot());
  int count = 0;
  for (const tree::TreeNode* node : nodes) {
    bool both = node->getNumberOfSons() == 2;
    for (int s = 0; both && s < 2; ++s) both = node->sons[static_cast<std::size_t>(s)]->isLeaf();
    count += both ? 1 : 0;
  }
  return count;
}

}  // namespace

// Whatever the size and death rate: n named leaves t1 .. tn, a binary tree
// of 2n - 1 nodes with ids 0 .. 2n - 2 in pre-order, every leaf at the same
// distance from the root, and the branch lengths summing to the length asked.
TEST(randomTreeTest, HasTheTaxaTheShapeAndTheLengthAsked) {
  struct sizeCase {
    int taxa;
    double length;
    double deathRate;
  };
  for (const sizeCase c : {sizeCase{2, 0.5, 0.0}, sizeCase{3, 1.0, 0.5}, sizeCase{50, 2.0, 0.0},
                           sizeCase{500, 10.0, 0.9}, sizeCase{17, 1e-3, 0.99}}) {
    zorRandom::r = 42;
    const tree t = randomTree::draw(c.taxa, c.length, c.deathRate);
    SCOPED_TRACE(std::to_string(c.taxa) + " taxa, death rate " + std::to_string(c.deathRate));
    EXPECT_EQ(t.getLeavesNum(), c.taxa);
    EXPECT_EQ(t.getNodesNum(), 2 * c.taxa - 1);
    std::vector<const tree::TreeNode*> nodes;
    t.getAllNodes(nodes, t.getRoot());
    ASSERT_EQ(nodes.size(), static_cast<std::size_t>(2 * c.taxa - 1));
    std::set<std::string> names;
    double total = 0.0;
    const double height = distanceToRoot(leafNamed(t, "t1"));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const tree::TreeNode* node = nodes[i];
      EXPECT_EQ(node->id(), static_cast<int>(i));
      if (node->isLeaf()) {
        names.insert(node->name());
        EXPECT_NEAR(distanceToRoot(node), height, 1e-12 * c.length);
      } else {
        EXPECT_EQ(node->getNumberOfSons(), 2);
      }
      if (!node->isRoot()) {
        EXPECT_GE(node->dis2father(), 0.0);
        total += node->dis2father();
      }
    }
    for (int i = 1; i <= c.taxa; ++i) EXPECT_EQ(names.count("t" + std::to_string(i)), 1U) << i;
    EXPECT_NEAR(total, c.length, 1e-12 * c.length);
  }
}

// The coalescent point process by hand: the n - 1 depths come from the next
// n - 1 uniforms of the stream, and leaves i < j meet at the deepest of
// H_i .. H_(j-1), so their distance is twice that depth, scaled.
TEST(randomTreeTest, LeavesMeetAtTheDeepestNodeBetweenThem) {
  const int n = 40;
  for (const double deathRate : {0.0, 0.6}) {
    zorRandom::r = 2027;
    std::vector<double> depth;
    for (int i = 0; i < n - 1; ++i) {
      const double u = zorRandom::giveUniformFraction();
      depth.push_back(deathRate == 0.0 ? -std::log(1.0 - u)
                                       : std::log((1.0 - deathRate * u) / (1.0 - u)) / (1.0 - deathRate));
    }
    const std::int64_t after = zorRandom::r;
    // Unscaled, the branches sum to twice the depth of every node (its two
    // sons hang from it) less the depth of every node but the root (its own
    // branch ends there): the sum of the depths plus the root's.
    double sum = 0.0, deepest = 0.0;
    for (const double h : depth) {
      sum += h;
      deepest = std::max(deepest, h);
    }
    const double scale = 3.0 / (sum + deepest);
    zorRandom::r = 2027;
    const tree t = randomTree::draw(n, 3.0, deathRate);
    EXPECT_EQ(zorRandom::r, after) << "one uniform per node, no more";
    EXPECT_NEAR(distanceToRoot(leafNamed(t, "t1")), deepest * scale, 1e-12);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        double meet = 0.0;
        for (int k = i; k < j; ++k) meet = std::max(meet, depth[static_cast<std::size_t>(k)]);
        EXPECT_NEAR(pathLength(leafNamed(t, "t" + std::to_string(i + 1)), leafNamed(t, "t" + std::to_string(j + 1))),
                    2.0 * meet * scale, 1e-12)
            << "t" << i + 1 << ", t" << j + 1 << ", death rate " << deathRate;
      }
  }
}

TEST(randomTreeTest, SameSeedSameTreeOtherSeedOtherTree) {
  zorRandom::r = 7;
  const std::string first = newick(randomTree::draw(30, 1.5, 0.3));
  zorRandom::r = 7;
  const std::string second = newick(randomTree::draw(30, 1.5, 0.3));
  zorRandom::r = 8;
  const std::string other = newick(randomTree::draw(30, 1.5, 0.3));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(first.substr(first.size() - 2), ";\n");
}

// Under the Yule process, and under any constant-rate birth-death process
// (the same ranked shapes), a tree of n >= 4 taxa has n / 3 cherries on
// average with variance 2n / 45 (McKenzie and Steel 2000, Math. Biosci.
// 164:81-92). 3000 trees of 30 taxa: the mean lies within 4 standard errors
// of 10.
TEST(randomTreeTest, CherriesHaveTheYuleMoments) {
  const int n = 30, trees = 3000;
  for (const double deathRate : {0.0, 0.8}) {
    zorRandom::r = 99;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < trees; ++i) {
      const double c = cherries(randomTree::draw(n, 1.0, deathRate));
      sum += c;
      squares += c * c;
    }
    const double mean = sum / trees;
    const double variance = (squares - trees * mean * mean) / (trees - 1);
    EXPECT_NEAR(mean, n / 3.0, 4.0 * std::sqrt(2.0 * n / 45.0 / trees)) << "death rate " << deathRate;
    EXPECT_NEAR(variance, 2.0 * n / 45.0, 0.15 * 2.0 * n / 45.0) << "death rate " << deathRate;
  }
}

// The inversion against the density it inverts: the mean depth of 200 000
// draws against the mean of f(h) = (1-d)^2 e^{-(1-d)h} / (1 - d e^{-(1-d)h})^2
// integrated numerically (Simpson's rule to h = 60 / (1 - d)).
TEST(randomTreeTest, DepthsFollowTheBirthDeathDensity) {
  for (const double d : {0.0, 0.5, 0.9}) {
    const double r = 1.0 - d;
    const auto f = [d, r](double h) { return r * r * std::exp(-r * h) / std::pow(1.0 - d * std::exp(-r * h), 2); };
    const int steps = 200000;
    const double end = 60.0 / r, step = end / steps;
    double mass = 0.0, first = 0.0, second = 0.0;
    for (int i = 0; i <= steps; ++i) {
      const double h = i * step, w = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
      mass += w * f(h);
      first += w * h * f(h);
      second += w * h * h * f(h);
    }
    mass *= step / 3.0;
    first *= step / 3.0;
    second *= step / 3.0;
    ASSERT_NEAR(mass, 1.0, 1e-6) << d;
    zorRandom::r = 5;
    const int draws = 200000;
    double sum = 0.0;
    for (int i = 0; i < draws; ++i) sum += randomTree::nodeDepth(zorRandom::giveUniformFraction(), d);
    const double standardError = std::sqrt((second - first * first) / draws);
    EXPECT_NEAR(sum / draws, first, 4.0 * standardError) << "death rate " << d;
  }
}

TEST(randomTreeTest, BadParametersStopWithTheirValue) {
  struct badCase {
    int taxa;
    double length, deathRate;
    const char* message;
  };
  for (const badCase c : {badCase{1, 1.0, 0.0, "A random tree needs 2 taxa or more, not 1"},
                          badCase{5, 0.0, 0.0, "The length of a random tree must be above 0, but it is 0.000000"},
                          badCase{5, 1.0, 1.0, "The death rate of a random tree must lie in [0, 1), but it is 1.000000"},
                          badCase{5, 1.0, -0.1,
                                  "The death rate of a random tree must lie in [0, 1), but it is -0.100000"}}) {
    try {
      randomTree::draw(c.taxa, c.length, c.deathRate);
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const fatalError& stop) {
      EXPECT_NE(stop.text().find(c.message), std::string::npos) << stop.text();
      EXPECT_EQ(stop.exitCode(), 1);
    }
  }
}
