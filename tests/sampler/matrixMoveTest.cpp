// The average over replacement matrices: the matrix move alone samples each
// matrix in proportion to its likelihood, and the chain's likelihood is
// always that of its current matrix (with and without a screen).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "likelihood/likelihoodEngine.h"
#include "modelFixtures.h"
#include "sampler/posteriorChain.h"
#include "testSupport.h"

namespace {

posteriorSettings matrixMoveOnly(int screenCategories) {
  posteriorSettings settings;
  settings.categories = 4;
  settings.screenCategories = screenCategories;
  for (const char* parameter : {moveParameter::branchLengths, moveParameter::topology, moveParameter::alpha})
    settings.weights.fix(parameter);
  settings.matrices = {"JTT", "WAG", "Dayhoff", "LG"};
  settings.weights.set("matrix", 1.0);
  return settings;
}

}  // namespace

// On a fixed tree and alpha the posterior of the matrices is proportional to
// their likelihoods (equal priors): exp(lnL_m) / sum_j exp(lnL_j), each
// lnL_m from an engine of its own. The move proposes each other matrix with
// the same probability, so its Hastings factor is 1; a wrong one, or a
// matrix not brought back on rejection, shifts the shares.
TEST(matrixMoveTest, samplesEachMatrixInProportionToItsLikelihood) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  const sequenceContainer1G data = vantrelTest::readReferenceAlignment("stewart6.phy");
  const dendrix_v1_0_0::tree et = vantrelTest::readReferenceTree("stewart6.tree");
  const double alpha = 1.0;
  const posteriorSettings settings = matrixMoveOnly(0);
  std::vector<double> logL;
  for (const std::string& name : settings.matrices) {
    likelihoodEngine engine(data);
    logL.push_back(engine.treeLogLikelihood(et, vantrelTest::makeProcess(name, alpha, 4)));
  }
  double largest = logL[0], sum = 0.0;
  for (const double l : logL) largest = std::max(largest, l);
  for (const double l : logL) sum += std::exp(l - largest);

  for (const int screen : {0, 2}) {
    posteriorSettings withScreen = settings;
    withScreen.screenCategories = screen;
    posteriorChain chain(data, vantrelTest::makeProcess("JTT", alpha, 4), et, alpha, 11, withScreen);
    chain.advance(500, true);
    std::vector<double> share(settings.matrices.size(), 0.0);
    const int steps = 40000;
    for (int s = 0; s < steps; ++s) {
      chain.advance(1, false);
      share[static_cast<std::size_t>(chain.matrix())] += 1.0 / steps;
    }
    for (std::size_t m = 0; m < share.size(); ++m) {
      const double expected = std::exp(logL[m] - largest) / sum;
      EXPECT_NEAR(share[m], expected, 0.01 + 0.05 * expected) << settings.matrices[m] << ", screen " << screen;
    }
    likelihoodEngine fresh(data);
    EXPECT_DOUBLE_EQ(chain.logLikelihood(),
                     fresh.treeLogLikelihood(chain.currentTree(),
                                             vantrelTest::makeProcess(settings.matrices[static_cast<std::size_t>(
                                                                          chain.matrix())],
                                                                      alpha, 4)))
        << "screen " << screen;
  }
}

TEST(matrixMoveTest, anAverageOverOneMatrixIsRefused) {
  posteriorSettings settings = matrixMoveOnly(0);
  settings.matrices = {"WAG"};
  vantrelTest::expectStop(
      [&] {
        posteriorChain(vantrelTest::readReferenceAlignment("stewart6.phy"), vantrelTest::makeProcess("WAG", 1.0, 4),
                       vantrelTest::readReferenceTree("stewart6.tree"), 1.0, 1, settings);
      },
      1, ::testing::HasSubstr("The sampler averages over two matrices or more, not one"));
}
