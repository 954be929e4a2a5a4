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
