// The table of the sampler's moves: its rows against the moves they make,
// the weights read from options in both forms, and the fixing of the tree.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sampler/moveTable.h"
#include "sampler/posteriorSettings.h"

TEST(MoveTableTest, EachRowMakesTheMoveItNamesInTheOrderOfTheDraws) {
  const std::vector<std::string> order = {"branch", "tree length", "NNI",   "alpha", "SPR",  "matrix",
                                          "eSPR",   "rates",       "freqs", "kappa", "pinv", "rate ratio"};
  const std::vector<double> defaults = {8, 1, 4, 2, 2, 1, 0, 3, 2, 1, 1, 2};
  ASSERT_GE(moveTable().size(), order.size());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < moveTable().size(); ++i) {
    const moveRow& row = moveTable()[i];
    EXPECT_EQ(row.make()->name(), row.name);
    EXPECT_EQ(findMove(row.name), &row);
    EXPECT_TRUE(seen.insert(row.name).second) << row.name;
    if (i < order.size()) {
      EXPECT_EQ(row.name, order[i]);
      EXPECT_EQ(row.weight, defaults[i]) << row.name;
    }
    EXPECT_EQ(moveWeights().inTableOrder()[i], row.weight) << row.name;
  }
  EXPECT_EQ(moveNames(), "branch, tree-length, NNI, alpha, SPR, matrix, eSPR, rates, freqs, kappa, pinv, rate-ratio");
  // The matrix move only in chains that average over matrices.
  posteriorSettings settings;
  EXPECT_EQ(presentMoves(settings), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  settings.matrices = {"JTT", "WAG"};
  EXPECT_EQ(presentMoves(settings), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // eSPR only when weighted.
  settings.weights.set("eSPR", 1.0);
  EXPECT_EQ(presentMoves(settings), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  // The model's moves only for the parameters the model has.
  settings.weights.set("eSPR", 0.0);
  settings.matrices.clear();
  settings.modelParameters = {"freqs", "kappa", "pinv"};
  EXPECT_EQ(presentMoves(settings), (std::vector<std::size_t>{0, 1, 2, 3, 4, 8, 9, 10}));
  settings.modelParameters = {"rates", "freqs"};
  EXPECT_EQ(presentMoves(settings), (std::vector<std::size_t>{0, 1, 2, 3, 4, 7, 8, 11}));
}

namespace {

// The weights of the first moves as given, every later row at its default.
void expectWeights(const moveWeights& weights, const std::vector<double>& first, const std::string& context) {
  const std::vector<double>& all = weights.inTableOrder();
  ASSERT_EQ(all.size(), moveTable().size()) << context;
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i], i < first.size() ? first[i] : moveTable()[i].weight) << moveTable()[i].name << ", " << context;
}

}  // namespace

TEST(MoveTableTest, WeightsReadFromPairsOrFiveNumbers) {
  const struct {
    std::vector<std::string> items;
    std::vector<double> weights;
  } cases[] = {
      {{"NNI=0", "SPR=4"}, {8, 1, 0, 2, 4}},
      {{"8", "1", "0", "2", "4"}, {8, 1, 0, 2, 4}},
      {{"nni=0", "spr=4"}, {8, 1, 0, 2, 4}},
      {{"tree-length=3"}, {8, 3, 4, 2, 2}},
      {{"TREE_LENGTH=3", "Alpha=0.5"}, {8, 3, 4, 0.5, 2}},
      {{"tree length=3"}, {8, 3, 4, 2, 2}},
      {{"branch=0", "alpha=1e-3"}, {0, 1, 4, 1e-3, 2}},
  };
  for (const auto& c : cases) {
    moveWeights weights;
    EXPECT_EQ(readWeights(c.items, weights), "") << c.items.front();
    expectWeights(weights, c.weights, c.items.front());
  }
  // A refused list leaves the weights as they were.
  moveWeights weights;
  weights.set("SPR", 7);
  EXPECT_EQ(readWeights({"NNI=1", "SPR=x"}, weights), "the weight of SPR must be a number of 0 or more, not x");
  expectWeights(weights, {8, 1, 4, 2, 7}, "refused");
}

TEST(MoveTableTest, FixingTheTreeZeroesTheTopologyAndTheBranchLengths) {
  moveWeights weights;
  weights.fix(moveParameter::topology);
  weights.fix(moveParameter::branchLengths);
  for (std::size_t i = 0; i < moveTable().size(); ++i) {
    const std::string parameter = moveTable()[i].parameter;
    const bool tree = parameter == moveParameter::topology || parameter == moveParameter::branchLengths;
    EXPECT_EQ(weights.inTableOrder()[i], tree ? 0.0 : moveTable()[i].weight) << moveTable()[i].name;
  }
  EXPECT_EQ(weights.of("Alpha"), 2.0);
}
