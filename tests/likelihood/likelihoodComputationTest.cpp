/*
 * Checks the tree likelihood in two ways: against reference values listed in a table, and against
 * small cases whose result follows by hand. Each reference test reads the whole table, picks its
 * rows by quantity and category count, builds alignment, tree and process from the row, and
 * finally checks how many rows it used. The hand-made cases cover zero branches, unknown
 * characters, position weights, an empty alignment and an impossible observation. getLofPos gives
 * the likelihood of one position, while getTreeLikelihoodAllPosAlphTheSame gives the
 * log-likelihood of the alignment.
 */
#include "likelihood/likelihoodComputation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "likelihood/computeUpAlg.h"
#include "likelihoodFixtures.h"
#include "peerGamma.h"
#include "testSupport.h"

using ::testing::StrEq;
using namespace likelihoodFixtures;

namespace {

// The value stays text because its meaning depends on the quantity: a number for the
// log-likelihood rows, the name of a rates file for the site-rate rows.
struct ReferenceValue {
  std::string alignment, treeFile, model;
  int categories;
  double alpha;
  std::string quantity, value;
};

// A table that cannot be opened gives an empty list rather than an error; the row counts at the
// end of the reference tests are what turn that into a failure.
std::vector<ReferenceValue> referenceValues() {
  std::ifstream in(vantrelTest::dataPath("reference/values.tsv"));
  std::vector<ReferenceValue> values;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    // Rows without exactly eight fields are skipped silently. A row that ends in a tab counts as
    // seven, since std::getline yields no empty field after the last separator.
    if (f.size() != 8) continue;
    // A shape of "-" is read as 1.0, because std::stod would throw on it.
    values.push_back({f[1], f[2], f[3], std::stoi(f[4]), f[5] == "-" ? 1.0 : std::stod(f[5]), f[6], f[7]});
  }
  return values;
}

// Posterior mean rate of every position over the process's categories, not
// rescaled, from the single-rate position probabilities.
Vdouble posteriorMeanRates(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc,
                           const stochasticProcess& sp) {
  Vdouble rates;
  for (int pos = 0; pos < sc.seqLen(); ++pos) {
    double numerator = 0.0, denominator = 0.0;
    for (int k = 0; k < sp.categories(); ++k) {
      // Prior times likelihood is the unnormalised posterior weight of category k. With rates 0.5
      // and 1.5, priors 0.5 each and likelihoods 0.2 and 0.1, the weights are 0.1 and 0.05, and
      // the mean rate is 0.125 / 0.15 = 0.833.
      const double p = likelihoodComputation::getLofPos(pos, et, sc, sp, sp.rates(k)) * sp.ratesProb(k);
      numerator += sp.rates(k) * p;
      denominator += p;
    }
    rates.push_back(numerator / denominator);
  }
  return rates;
}

}  // namespace

TEST(likelihoodReferenceTest, LogLikelihoodsAgreeWithIndependentPrograms) {
  int checked = 0;
  for (const ReferenceValue& v : referenceValues()) {
    const bool oneCategory = v.quantity == "lnL" && v.categories == 1;
    const bool systemCategories = v.quantity == "lnL, this system's categories";
    // Gamma rows with the plain "lnL" quantity are left to the next test, which needs other
    // tolerances for them.
    if (!oneCategory && !systemCategories) continue;
    SCOPED_TRACE(v.alignment + " " + v.model + " K=" + std::to_string(v.categories) + " " + v.quantity);
    const sequenceContainer1G sc = readReferenceAlignment(v.alignment);
    const dendrix_v1_0_0::tree et = readReferenceTree(v.treeFile);
    const stochasticProcess sp = makeProcess(v.model, v.alpha, v.categories);
    const double lnL = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp, nullptr);
    EXPECT_NEAR(lnL, std::stod(v.value), oneCategory ? 1.5e-6 : 1e-8);
    ++checked;
  }
  // Without this count the test would pass with no row checked, for instance after a quantity is
  // renamed. It has to change along with the rows of the table.
  EXPECT_EQ(checked, 19);
}

// codeml's gamma rows: with the program's own categories (bisection
// quantiles) near them; with the categories codeml computes (peerGamma.h)
// equal to them to its six printed decimals.
TEST(likelihoodReferenceTest, GammaLogLikelihoodsEqualCodemlWithItsCategories) {
  int checked = 0;
  for (const ReferenceValue& v : referenceValues()) {
    if (v.quantity != "lnL" || v.categories == 1) continue;
    SCOPED_TRACE(v.alignment + " K=" + std::to_string(v.categories));
    const sequenceContainer1G sc = readReferenceAlignment(v.alignment);
    const dendrix_v1_0_0::tree et = readReferenceTree(v.treeFile);
    const stochasticProcess own = makeProcess(v.model, v.alpha, v.categories);
    // The bisection quantiles move the category rates by up to about 1e-3.
    EXPECT_NEAR(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, own, nullptr), std::stod(v.value),
                2e-3);
    // Model and shape are the same as in the process above and just the category rates differ, so
    // the much tighter tolerance below shows that the rates account for the gap.
    const std::unique_ptr<stochasticProcess> peers = modelTable::makeProcess(
        modelTable::modelNamed(v.model), peerGamma::fixedCategories(peerGamma::categoryMeans(v.alpha, v.categories)));
    EXPECT_NEAR(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, *peers, nullptr),
                std::stod(v.value), 1e-6);
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

TEST(likelihoodReferenceTest, PosteriorMeanRatesAgreeWithIndependentImplementation) {
  int files = 0;
  for (const ReferenceValue& v : referenceValues()) {
    const bool system = v.quantity == "site rates, this system's categories";
    if (!system && v.quantity != "site rates") continue;
    SCOPED_TRACE(v.value);
    const sequenceContainer1G sc = readReferenceAlignment(v.alignment);
    const stochasticProcess sp = makeProcess(v.model, v.alpha, v.categories);
    const Vdouble rates = posteriorMeanRates(readReferenceTree(v.treeFile), sc, sp);
    const Vdouble expected = vantrelTest::readReferenceRates(v.value);
    // Must be an ASSERT, because the loop below indexes both vectors up to the size of the first.
    ASSERT_EQ(rates.size(), expected.size());
    // codeml prints 3 decimals and uses the exact quantiles.
    const double tolerance = system ? 1e-7 : 6e-3;
    for (std::size_t i = 0; i < rates.size(); ++i) EXPECT_NEAR(rates[i], expected[i], tolerance) << "position " << i + 1;
    ++files;
  }
  EXPECT_EQ(files, 8);
}

TEST(likelihoodComputationTest, TwoIdenticalLeavesOnZeroBranchesGiveTheFrequency) {
  const dendrix_v1_0_0::tree et = treeFromText("(A:0.0,B:0.0);");
  sequenceContainer1G sc;
  sc.add(sequence("W", "A", "", 0, aminoAlphabet()));
  sc.add(sequence("W", "B", "", 1, aminoAlphabet()));
  const stochasticProcess sp = makeProcess("jones", 1.0, 4);
  // At length 0 the root must carry the leaves' own character, so the sum over root characters
  // keeps one term, freq(17), where 17 is the code of W. Scaling a zero length by any of these
  // rates leaves it zero.
  for (const double gRate : {0.5, 1.0, 3.0})
    EXPECT_NEAR(likelihoodComputation::getLofPos(0, et, sc, sp, gRate), sp.freq(17), 1e-9) << gRate;
}

TEST(likelihoodComputationTest, UnknownCodeContributesOneForEveryCharacter) {
  const dendrix_v1_0_0::tree et = treeFromText("((A:0.1,B:0.2):0.3,C:0.4,D:0.5);");
  sequenceContainer1G sc;
  for (const char* name : {"A", "B", "C", "D"}) sc.add(sequence("?", name, "", sc.numberOfSeqs(), aminoAlphabet()));
  const stochasticProcess sp = makeProcess("jones", 1.0, 1);
  double frequencies = 0.0;
  for (int c = 0; c < 20; ++c) frequencies += sp.freq(c);
  // The model's frequencies do not sum to exactly 1. With every leaf unknown the likelihood is
  // this sum, so comparing with 1.0 at the tolerance used below would fail.
  EXPECT_NEAR(frequencies, 1.000001, 1e-9);
  EXPECT_NEAR(likelihoodComputation::getLofPos(0, et, sc, sp, 1.0), frequencies, 1e-12);
  computePijHom pi;
  pi.fillPij(et, sp, 20, 0);
  EXPECT_NEAR(likelihoodComputation::getLofPos(0, et, sc, pi, sp), frequencies, 1e-12);
}

TEST(likelihoodComputationTest, WeightsMultiplyEachPositionsTerm) {
  const sequenceContainer1G sc = readReferenceAlignment("stewart6.phy");
  const dendrix_v1_0_0::tree et = readReferenceTree("stewart6.tree");
  const stochasticProcess sp = makeProcess("jones", 0.5, 4);
  const double plain = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp, nullptr);
  const Vdouble ones(static_cast<std::size_t>(sc.seqLen()), 1.0);
  // Multiplying by 1.0 is exact, so unit weights must not change even the last bit.
  EXPECT_EQ(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp, &ones), plain);

  Vdouble dropFirst = ones;
  dropFirst[0] = 0.0;
  computePijGam pi;
  pi.fillPij(et, sp, 20, 0);
  double first = 0.0;
  // Each pi[k] holds the matrices of one category, so position 0 has to be mixed over the
  // categories before the logarithm is taken. A weight of 0 removes exactly that logarithm from
  // the total.
  for (int k = 0; k < sp.categories(); ++k) first += sp.ratesProb(k) * likelihoodComputation::getLofPos(0, et, sc, pi[k], sp);
  EXPECT_NEAR(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp, &dropFirst), plain - std::log(first),
              1e-9);
}

TEST(likelihoodComputationTest, CacheFormMatchesRateFormWithOneCategory) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  const dendrix_v1_0_0::tree et = readReferenceTree("t12.tree");
  const stochasticProcess sp = makeProcess("wag", 1.0, 1);
  double sumOfLogs = 0.0;
  for (int pos = 0; pos < sc.seqLen(); ++pos) sumOfLogs += std::log(likelihoodComputation::getLofPos(pos, et, sc, sp, 1.0));
  const double lnL = likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, sp, nullptr);
  // The tolerance is relative because rounding grows with the size of the sum: a total of -5000
  // would be allowed 5e-9.
  EXPECT_NEAR(lnL, sumOfLogs, 1e-12 * std::fabs(lnL));
}

TEST(likelihoodComputationTest, EmptyAlignmentHasLogLikelihoodZero) {
  const dendrix_v1_0_0::tree et = treeFromText("(A:0.1,B:0.2,C:0.3);");
  const sequenceContainer1G sc;
  EXPECT_EQ(likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, makeProcess("jones", 1.0, 4), nullptr),
            0.0);
}

TEST(likelihoodComputationTest, AllZeroPartialLikelihoodsStopWithStatusThree) {
  // Different characters on two branches of length 0 cannot both be observed.
  const auto run = [] {
    const dendrix_v1_0_0::tree et = treeFromText("(A:0.0,B:0.0);");
    sequenceContainer1G sc;
    sc.add(sequence("A", "A", "", 0, nucleotideAlphabet()));
    sc.add(sequence("C", "B", "", 1, nucleotideAlphabet()));
    // The nucleotide model's matrices are exact, so at length 0 the off-diagonal entries are true
    // zeros and the total is exactly 0.
    likelihoodComputation::getLofPos(0, et, sc, makeProcess("nucJC", 1.0, 1), 1.0);
  };
  // The expected report starts with the total and then lists each son with its partial
  // likelihoods, a single 1 at the leaf's own code: 0 for A and 1 for C. The "ssc.get(...)" part
  // is literal text of the message. The casts to int matter because std::to_string would print a
  // double as 1.000000.
  std::string expected = " total prob =0";
  const char* sons[] = {"A", "B"};
  const double sonValues[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  for (int z = 0; z < 2; ++z) {
    expected += "son " + std::to_string(z) + " is " + sons[z] + "\n" + "dis2father is 0\n";
    for (int m = 0; m < 4; ++m)
      expected += "let = " + std::to_string(m) + "\nssc.get(mynode->sons[z]->id(),letInSon) = " +
                  std::to_string(static_cast<int>(sonValues[z][m])) + "\n";
  }
  vantrelTest::expectStop([&] { run(); }, 3, StrEq(expected));
}
