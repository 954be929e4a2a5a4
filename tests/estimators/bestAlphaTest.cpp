#include "estimators/bestAlpha.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "estimatorsFixtures.h"
#include "likelihood/likelihoodComputation.h"
#include "testSupport.h"

using ::testing::StrEq;
using namespace estimatorsFixtures;

namespace {

struct codemlShape {
  std::string alignment, treeFile;
  int categories;
  double alpha, logL;
};

// The maximum-likelihood shapes that codeml finds on the fixed trees.
std::vector<codemlShape> codemlShapes() {
  std::ifstream in(vantrelTest::dataPath("estimators/codeml_alpha.tsv"));
  std::vector<codemlShape> shapes;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    codemlShape s;
    fields >> name >> s.alignment >> s.treeFile >> s.categories >> s.alpha >> s.logL;
    shapes.push_back(s);
  }
  return shapes;
}

}  // namespace

// codeml's categories are exact gamma quantiles, the program's come from a
// bisection with a probability tolerance of 1e-5 (log-likelihoods differ by
// about 1e-3). With a tight tolerance the shapes agree to about 0.2%; with the
// estimator's tolerance of 0.01 to about 1% (checked with four categories, as
// the study uses).
TEST(bestAlphaTest, ShapeEstimateAgreesWithCodeml) {
  struct Search {
    double tolerance, allowedRelativeError, allowedLogLError;
    bool allCategoryCounts;
  };
  const std::vector<codemlShape> shapes = codemlShapes();
  ASSERT_EQ(shapes.size(), 4u);
  for (const Search search : {Search{1e-4, 0.003, 1e-3, true}, Search{0.01, 0.02, 5e-3, false}}) {
    for (const codemlShape& ref : shapes) {
      if (!search.allCategoryCounts && ref.categories != 4) continue;
      const sequenceContainer1G sc = readReferenceAlignment(ref.alignment);
      const dendrix_v1_0_0::tree et = readReferenceTree(ref.treeFile);
      stochasticProcess sp = jttProcess(0.01, ref.categories);
      const bestAlphaFixedTree best(et, sc, sp, nullptr, 15.0, search.tolerance);
      const std::string which =
          ref.alignment + " K=" + std::to_string(ref.categories) + " tolerance " + std::to_string(search.tolerance);
      EXPECT_NEAR(best.getBestAlpha(), ref.alpha, search.allowedRelativeError * ref.alpha) << which;
      EXPECT_NEAR(best.getBestL(), ref.logL, search.allowedLogLError) << which;
      // The process is left at the estimate, whose log-likelihood is the best.
      EXPECT_EQ(static_cast<const gammaDistribution*>(sp.distr())->getAlpha(), best.getBestAlpha()) << which;
      EXPECT_EQ(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp), best.getBestL()) << which;
    }
  }
}

TEST(bestAlphaTest, ShapesBelowTheGammaFloorAreTheFloor) {
  const sequenceContainer1G sc = readReferenceAlignment("stewart6.phy");
  const dendrix_v1_0_0::tree et = readReferenceTree("stewart6.tree");
  stochasticProcess sp = jttProcess(1.0, 4);
  const C_evalAlpha f(et, sc, sp, nullptr);
  const double atFloor = f(0.01);
  EXPECT_NE(f(0.5), atFloor);
  EXPECT_EQ(f(0.0), atFloor);
  EXPECT_EQ(f(0.004), atFloor);
}

TEST(bestAlphaTest, OneCategoryHasNoShapeToOptimise) {
  const auto f = [] {
    const sequenceContainer1G sc = readReferenceAlignment("stewart6.phy");
    const dendrix_v1_0_0::tree et = readReferenceTree("stewart6.tree");
    stochasticProcess sp = jttProcess(1.0, 1);
    const bestAlphaFixedTree best(et, sc, sp);
  };
  vantrelTest::expectStop([&] { f(); }, 1, StrEq("\n one category when trying to optimize alpha\n"));
}
