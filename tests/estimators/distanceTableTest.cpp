#include "estimators/distanceTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimatorsFixtures.h"

using namespace estimatorsFixtures;

namespace {

// A distance that names its pair: 10 * (first id + 1) + (second id + 1). It
// records the weights it was given and fails on a requested score.
class pairCode : public distanceMethod {
public:
  mutable std::vector<const Vdouble*> weightsSeen;
  double giveDistance(const sequence& s1, const sequence& s2, const Vdouble* weights,
                      double* score) const override {
    weightsSeen.push_back(weights);
    EXPECT_EQ(score, nullptr);
    return 10.0 * (s1.id() + 1) + (s2.id() + 1);
  }
};

}  // namespace

TEST(distanceTableTest, FillsTheUpperTriangleByIdentifierAndAppendsNames) {
  const sequenceContainer1G sc = alignmentOf({"AR", "AN", "AD", "AC"}, aminoAlphabet());
  const pairCode dm;
  // A caller's table of another size with entries everywhere: the entries
  // below and on the diagonal survive, the new ones are 0.
  VVdouble table(3, Vdouble(3, -1.0));
  std::vector<std::string> names{"kept"};
  const Vdouble weights{1.0, 2.0};
  giveDistanceTable(&dm, sc, table, names, &weights);
  const VVdouble expected{{-1, 12, 13, 14}, {-1, -1, 23, 24}, {-1, -1, -1, 34}, {0, 0, 0, 0}};
  EXPECT_EQ(table, expected);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "S0", "S1", "S2", "S3"}));
  EXPECT_EQ(dm.weightsSeen, std::vector<const Vdouble*>(6, &weights));
}

TEST(distanceTableTest, SmallContainers) {
  const pairCode dm;
  VVdouble table(2, Vdouble(2, 5.0));
  std::vector<std::string> names{"kept"};
  giveDistanceTable(&dm, alignmentOf({"ARN"}, aminoAlphabet()), table, names, nullptr);
  EXPECT_EQ(table, VVdouble(1, Vdouble{5.0}));
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "S0"}));

  VVdouble fresh;
  std::vector<std::string> freshNames;
  giveDistanceTable(&dm, alignmentOf({"ARN"}, aminoAlphabet()), fresh, freshNames, nullptr);
  EXPECT_EQ(fresh, VVdouble(1, Vdouble{0.0}));
  EXPECT_EQ(freshNames, std::vector<std::string>{"S0"});

  giveDistanceTable(&dm, sequenceContainer1G(), table, names, nullptr);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "S0"}));
  EXPECT_TRUE(dm.weightsSeen.empty());
}

namespace {

// pairCode without the record, for threads.
class sharedPairCode : public distanceMethod {
public:
  double giveDistance(const sequence& s1, const sequence& s2, const Vdouble*, double*) const override {
    return 1000.0 * (s1.id() + 1) + (s2.id() + 1);
  }
};

}  // namespace

// 45 sequences of 3000 positions: blocks of 21 pairs, the last one short.
// Every thread count fills the same table; progress counts the pairs up to
// all of them; a stop flag leaves the table incomplete and the names alone.
TEST(distanceTableTest, BlocksOfPairsOnThreadsWithProgressAndAStop) {
  const std::vector<std::string> texts(45, std::string(3000, 'A'));
  const sequenceContainer1G sc = alignmentOf(texts, aminoAlphabet());
  ASSERT_EQ(pairsPerBlock(45, 3000), 21);
  EXPECT_EQ(pairsPerBlock(2000, 50), 1024);
  EXPECT_EQ(pairsPerBlock(5, 1000000), 1);
  const long pairs = 45 * 44 / 2;
  const sharedPairCode dm;
  VVdouble expected(45, Vdouble(45, 0.0));
  for (int i = 0; i < 45; ++i)
    for (int j = i + 1; j < 45; ++j) expected[i][j] = 1000.0 * (i + 1) + (j + 1);
  for (const int threads : {1, 2, 4, 7}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    VVdouble table;
    std::vector<std::string> names;
    std::vector<long> seen;
    distanceTableRun run;
    run.threads = threads;
    run.progress = [&](long done, long total) {
      EXPECT_EQ(total, pairs);
      seen.push_back(done);
    };
    EXPECT_TRUE(giveDistanceTable(&dm, sc, table, names, nullptr, run));
    EXPECT_EQ(table, expected);
    EXPECT_EQ(names.size(), 45u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), pairs);
    if (threads == 1) {
      // one call per block, then the end's
      ASSERT_EQ(seen.size(), static_cast<std::size_t>((pairs + 20) / 21 + 1));
      for (std::size_t b = 0; b + 2 < seen.size(); ++b) EXPECT_EQ(seen[b], 21 * static_cast<long>(b + 1));
    }

    std::atomic<bool> stop{false};
    run.stop = &stop;
    run.progress = [&](long, long) { stop = true; };
    VVdouble stopped;
    std::vector<std::string> kept{"kept"};
    EXPECT_FALSE(giveDistanceTable(&dm, sc, stopped, kept, nullptr, run));
    EXPECT_EQ(kept, std::vector<std::string>{"kept"});
    EXPECT_EQ(stopped[44 - 1][44], 0.0);  // the last pair was never computed
  }
}
