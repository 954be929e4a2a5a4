/*
 * Checks the amino-acid model vemAll against a table of reference values, a few rounded published
 * figures and the laws that a reversible Markov process obeys. Most tests build their models from
 * the matrices of datMatrixHolder, by way of a shared map from names to matrices where several are
 * needed. The remaining tests cover copying through clone and the refusal of a negative length.
 */
#include "models/vemAll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "models/datMatrixHolder.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// The map is built on the first call and holds pointers, so the matrices themselves are not
// copied. Its keys must match the names in the first column of the reference table.
const std::map<std::string, const datMatrixString*>& namedMatrices() {
  static const std::map<std::string, const datMatrixString*> matrices{{"cpREV45", &datMatrixHolder::cpREV45},
                                                                      {"dayhoff", &datMatrixHolder::dayhoff},
                                                                      {"jones", &datMatrixHolder::jones},
                                                                      {"lg", &datMatrixHolder::lg},
                                                                      {"mtREV24", &datMatrixHolder::mtREV24},
                                                                      {"wag", &datMatrixHolder::wag}};
  return matrices;
}

}  // namespace

// P(t) = expm(Q t), dP/dt = Q P and d2P/dt2 = Q^2 P in 40-digit arithmetic
// (tests/data/models/README.md): no eigen-decomposition involved.
TEST(vemAllTest, AgreesWithTheMatrixExponentialForAllFiveMatrices) {
  std::ifstream in(vantrelTest::dataPath("models/expmReference.tsv"));
  ASSERT_TRUE(in.good());
  std::map<std::string, std::unique_ptr<vemAll>> models;
  // Each model is built once here and then reused for all of its rows.
  for (const auto& [name, matrix] : namedMatrices()) models[name] = std::make_unique<vemAll>(*matrix);

  std::string line;
  std::getline(in, line);  // header
  int compared = 0;
  double worstP = 0.0;
  double worstD1 = 0.0;
  double worstD2 = 0.0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    double t = 0.0;
    int i = 0;
    int j = 0;
    double p = 0.0;
    double dp = 0.0;
    double d2p = 0.0;
    fields >> name >> t >> i >> j >> p >> dp >> d2p;
    // Reading the last number up to the end of the line sets only the end-of-file state, so this
    // trips on a missing or malformed field, and also on a blank line.
    ASSERT_FALSE(fields.fail()) << line;
    // at() throws on a name that is not in the map, where operator[] would insert a null pointer
    // and the dereference would fail.
    const vemAll& model = *models.at(name);
    worstP = std::max(worstP, std::fabs(model.Pij_t(i, j, t) - p));
    worstD1 = std::max(worstD1, std::fabs(model.dPij_dt(i, j, t) - dp));
    worstD2 = std::max(worstD2, std::fabs(model.d2Pij_dt2(i, j, t) - d2p));
    ++compared;
  }
  // The loop simply ends with the file, so without this count a truncated table would pass. The
  // 400 equals the number of ordered pairs of 20 states.
  EXPECT_EQ(compared, 7 * 400);
  EXPECT_LT(worstP, 1e-14);
  EXPECT_LT(worstD1, 1e-14);
  EXPECT_LT(worstD2, 1e-14);
}

TEST(vemAllTest, JonesValuesOfTheLiterature) {
  const vemAll jtt(datMatrixHolder::jones);
  // The tolerances are half a unit in the last decimal given: 5e-7 for six decimals, 5e-8 for the
  // seven of the next value.
  EXPECT_NEAR(jtt.Pij_t(0, 0, 0.1), 0.883880, 5e-7);
  EXPECT_NEAR(jtt.Pij_t(0, 1, 0.1), 0.0029021, 5e-8);
  EXPECT_NEAR(jtt.Pij_t(0, 0, 1.0), 0.335373, 5e-7);
}

TEST(vemAllTest, StochasticMatrixInvariantsForEveryMatrix) {
  for (const auto& [name, matrix] : namedMatrices()) {
    SCOPED_TRACE(name);
    const vemAll model(*matrix);
    EXPECT_EQ(model.alphabetSize(), 20);
    double meanRate = 0.0;
    for (int i = 0; i < 20; ++i) {
      double row = 0.0;
      for (int j = 0; j < 20; ++j) {
        row += model.Pij_t(i, j, 0.3);
        // Compared within rounding, not exactly, since P(0) may differ from the identity in the
        // last bits.
        EXPECT_NEAR(model.Pij_t(i, j, 0.0), i == j ? 1.0 : 0.0, 1e-14);
        // Equilibrium: reached by t = 50 for JTT, later for the slower
        // mixing cpREV45.
        EXPECT_NEAR(model.Pij_t(i, j, name == "jones" ? 50.0 : 500.0), model.freq(j), 1e-6);
        // Detailed balance.
        EXPECT_NEAR(model.freq(i) * model.Pij_t(i, j, 0.3), model.freq(j) * model.Pij_t(j, i, 0.3), 1e-15);
        // Chapman-Kolmogorov: P(0.2 + 0.5) = P(0.2) P(0.5).
        double product = 0.0;
        for (int k = 0; k < 20; ++k) product += model.Pij_t(i, k, 0.2) * model.Pij_t(k, j, 0.5);
        EXPECT_NEAR(product, model.Pij_t(i, j, 0.7), 1e-14);
      }
      EXPECT_NEAR(row, 1.0, 1e-14);
      // At t = 0 the derivative Q P(t) is Q itself, so this sums pi_i Q_ii, which is -1 when one
      // substitution is expected per unit of time.
      meanRate += model.freq(i) * model.dPij_dt(i, i, 0.0);
    }
    EXPECT_NEAR(meanRate, -1.0, 1e-14);
  }
}

TEST(vemAllTest, CloneKeepsEveryValue) {
  const vemAll wag(datMatrixHolder::wag);
  const std::unique_ptr<vemAll> copy(wag.clone());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(copy->freq(i), wag.freq(i));
    // The column 19 - i never equals i, so this visits one off-diagonal entry in each row and each
    // column.
    EXPECT_EQ(copy->Pij_t(i, 19 - i, 0.6), wag.Pij_t(i, 19 - i, 0.6));
    EXPECT_EQ(copy->d2Pij_dt2(i, 3, 0.6), wag.d2Pij_dt2(i, 3, 0.6));
  }
}

TEST(vemAllTest, NegativeLengthWritesTheLengthAndStops) {
  const vemAll jtt(datMatrixHolder::jones);
  // The expected text holds the complaint twice, first with the length and then without it, and
  // StrEq requires the whole of it to match.
  vantrelTest::expectStop([&] { jtt.Pij_t(0, 1, -0.1); }, 1,
                          StrEq("negative length in routine Pij_t \n t = -0.1\n\nnegative length in routine Pij_t\n"));
}
