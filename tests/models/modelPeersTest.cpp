// Log-likelihoods of the models with parameters against PAML and IQ-TREE on
// fixed trees with every parameter fixed (tests/data/reference/README.md,
// modelValues.tsv), with the discrete gamma computed as the peers compute
// it (peerGamma.h). The program's gammaDistribution finds its quantiles to a
// probability tolerance of 1e-5 and would move the log-likelihoods by about
// 1e-3 (below: the categories' own agreement).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"
#include "modelFixtures.h"
#include "models/gammaDistribution.h"
#include "models/distribution.h"
#include "models/modelSpec.h"
#include "peerGamma.h"
#include "testSupport.h"

namespace {

struct peerRow {
  std::string alignment, tree, model, parameters, peer;
  double lnL;
};

std::vector<peerRow> peerRows() {
  std::ifstream in(vantrelTest::dataPath("reference/modelValues.tsv"));
  std::vector<peerRow> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    if (f.size() == 7) rows.push_back({f[1], f[2], f[3], f[4], f[5], std::stod(f[6])});
  }
  return rows;
}

// The value of key=... in the parameters, or "".
std::string parameter(const std::string& parameters, const std::string& key) {
  std::stringstream words(parameters);
  std::string word;
  while (words >> word) {
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  }
  return "";
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::stod(item));
  return values;
}

// The process of a row, every parameter as the peer fixed it, the gamma's
// categories those of the peers.
std::unique_ptr<stochasticProcess> rowProcess(const peerRow& row, const sequenceContainer1G& sc,
                                              const std::vector<double>& gtrRates) {
  const bool protein = row.alignment.find(".phy") != std::string::npos;
  // The models' own frequencies: +F where the peers use the alignment's.
  std::string text = row.model.substr(0, row.model.find('+'));
  const bool observed = text == "F81" || text == "HKY" || text == "GTR" || protein;
  if (observed) text += "+F";
  if (row.model.find("+I") != std::string::npos) text += "+I";
  const modelSpec spec = modelSpecs::parse(text, protein ? modelAlphabet::aminoAcids : modelAlphabet::nucleotides);
  const double alpha = std::stod(parameter(row.parameters, "alpha"));
  const std::string pinv = parameter(row.parameters, "pinv");
  std::unique_ptr<stochasticProcess> sp = modelSpecs::makeProcess(
      spec, peerGamma::fixedCategories(peerGamma::categoryMeans(alpha, alpha > 0.0 ? 4 : 1)),
      modelSpecs::empiricalFrequencies(sc, sc.alphabetSize()), pinv.empty() ? 0.0 : std::stod(pinv));
  if (reversibleModel* model = modelSpecs::reversibleOf(*sp)) {
    if (text.rfind("K80", 0) == 0 || text.rfind("HKY", 0) == 0)
      model->setKappa(std::stod(parameter(row.parameters, "kappa")));
    if (text.rfind("GTR", 0) == 0) {
      const std::vector<double> given = numbers(parameter(row.parameters, "exchangeabilities"));
      if (!given.empty()) {
        model->setExchangeabilities(given);  // AC AG AT CG CT GT
      } else {
        // baseml's T<->C, T<->A, T<->G, C<->A, C<->G (A<->G = 1) as AC AG AT CG CT GT.
        const std::vector<double>& r = gtrRates;
        model->setExchangeabilities(std::vector<double>{r[3], 1.0, r[1], r[4], r[0], r[2]});
      }
    }
  }
  return sp;
}

}  // namespace

// Every row to 1e-6: the peers print six decimals (PAML) or eight (IQ-TREE's
// checkpoint), and the categories agree far better than that (below). The
// one exception is baseml's GTR rows, which take its estimates of the
// exchangeabilities as printed, to six decimals (their last digit varies
// between runs of baseml). The +I rows, combined from per-pattern values
// computed at those estimates, are not at a maximum in them, and no row is
// at a maximum in T<->G, which sits at baseml's lower bound. So these rows are held to 1e-6 plus the
// change that a rounding of 5e-7 in each printed rate makes (up to 3.9e-5
// for GTR+I+G4). The IQ-TREE rows of GTR, with exchangeabilities fixed
// exactly, hold 1e-6 alone.
TEST(modelPeersTest, LogLikelihoodsEqualThePeers) {
  const std::vector<peerRow> rows = peerRows();
  ASSERT_EQ(rows.size(), 35u);
  for (const peerRow& row : rows) {
    SCOPED_TRACE(row.model + " " + row.parameters + " against " + row.peer);
    const sequenceContainer1G sc = vantrelTest::readReferenceAlignment(row.alignment);
    const dendrix_v1_0_0::tree et = vantrelTest::readReferenceTree(row.tree);
    const std::vector<double> printedRates = numbers(parameter(row.parameters, "rates"));
    const std::unique_ptr<stochasticProcess> sp = rowProcess(row, sc, printedRates);
    likelihoodEngine engine(sc);
    const double lnL = engine.treeLogLikelihood(et, *sp);
    double tolerance = 1e-6;
    for (std::size_t i = 0; i < printedRates.size(); ++i) {
      std::vector<double> rounded = printedRates;
      rounded[i] += 5e-7;
      likelihoodEngine other(sc);
      tolerance += std::fabs(other.treeLogLikelihood(et, *rowProcess(row, sc, rounded)) - lnL);
    }
    EXPECT_NEAR(lnL, row.lnL, tolerance);
    // The plain function gives the same bits.
    EXPECT_EQ(lnL, likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, *sp, nullptr));
  }
}

// The peers' categories (AS 91 quantiles, AS 32 means) against the exact
// ones (40-digit arithmetic) and against baseml's own print of them
// (gammaCategories.tsv), for shapes that take each of AS 91's three starting
// approximations (alpha 0.1: few degrees of freedom; the small quantiles of
// alpha 0.5; the normal approximation otherwise). The program's
// gammaDistribution, whose quantiles come from a bisection to a probability
// tolerance of 1e-5, is further off (a relative 2.3e-4 at most here): the
// reason its log-likelihoods differ from the peers' by about 1e-3
// (tests/data/reference/README.md).
TEST(modelPeersTest, GammaCategoriesEqualThePeersAndTheExactOnes) {
  std::ifstream in(vantrelTest::dataPath("reference/gammaCategories.tsv"));
  std::string line;
  std::getline(in, line);
  int exactRows = 0, basemlRows = 0;
  double worstOwn = 0.0;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string alpha, k, source, rates;
    std::getline(fields, alpha, '\t');
    std::getline(fields, k, '\t');
    std::getline(fields, source, '\t');
    std::getline(fields, rates, '\t');
    SCOPED_TRACE(source + " alpha " + alpha + " K " + k);
    const std::vector<double> expected = numbers(rates);
    const std::vector<double> peer = peerGamma::categoryMeans(std::stod(alpha), std::stoi(k));
    const gammaDistribution own(std::stod(alpha), std::stoi(k));
    ASSERT_EQ(peer.size(), expected.size());
    for (std::size_t i = 0; i < peer.size(); ++i) {
      if (source == "mpmath") {
        EXPECT_NEAR(peer[i], expected[i], 1e-10 * expected[i]) << i;
        worstOwn = std::max(worstOwn, std::fabs(own.rates(static_cast<int>(i)) / expected[i] - 1.0));
      } else {
        EXPECT_NEAR(peer[i], expected[i], 0.5e-5 + 1e-12) << i;  // five decimals
      }
    }
    (source == "mpmath" ? exactRows : basemlRows) += 1;
  }
  EXPECT_EQ(exactRows, 5);
  EXPECT_EQ(basemlRows, 5);
  // The program's own categories: up to 2.3e-4 (alpha 1, 16 categories);
  // 2.5e-5 at alpha 0.5 with four.
  EXPECT_LT(worstOwn, 5e-4);
}

// A chain's copy of the process changed in place: the engine, whose
// matrices and buffers are keyed on the process's identity, gives after
// every change the value of a fresh engine, and the other copy keeps its
// own; the zero-rate class's likelihoods are those of the plain function.
TEST(modelPeersTest, ParametersChangedInPlaceAreNeverAnsweredFromKeptState) {
  const sequenceContainer1G sc = vantrelTest::readReferenceAlignment("brown5.txt");
  const dendrix_v1_0_0::tree et = vantrelTest::readReferenceTree("brown5.tree");
  const modelSpec spec = modelSpecs::parse("GTR+I", modelAlphabet::nucleotides);
  const std::unique_ptr<stochasticProcess> original = modelSpecs::makeProcess(
      spec, peerGamma::fixedCategories(peerGamma::categoryMeans(0.5, 4)), modelSpecs::empiricalFrequencies(sc, 4), 0.2);
  stochasticProcess chainCopy(*original);
  likelihoodEngine engine(sc);
  const double start = engine.treeLogLikelihood(et, chainCopy);
  engine.keep();
  EXPECT_EQ(engine.treeLogLikelihood(et, chainCopy), start);
  const auto fresh = [&](const stochasticProcess& sp) {
    likelihoodEngine other(sc);
    return other.treeLogLikelihood(et, sp);
  };
  modelSpecs::reversibleOf(chainCopy)->setExchangeabilities(std::vector<double>{1.0, 5.0, 1.0, 1.0, 5.0, 1.0});
  const double changed = engine.treeLogLikelihood(et, chainCopy);
  EXPECT_NE(changed, start);
  EXPECT_EQ(changed, fresh(chainCopy));
  engine.keep();
  modelSpecs::invariableOf(chainCopy)->setProportion(0.4);
  EXPECT_EQ(engine.treeLogLikelihood(et, chainCopy), fresh(chainCopy));
  modelSpecs::reversibleOf(chainCopy)->setFrequencies(std::vector<double>{0.4, 0.1, 0.1, 0.4});
  EXPECT_EQ(engine.treeLogLikelihood(et, chainCopy), fresh(chainCopy));
  EXPECT_EQ(fresh(*original), start);

  VVdouble fast;
  (void)engine.categoryLikelihoods(et, chainCopy, fast);
  ASSERT_EQ(fast.front().size(), 5u);
  int constant = 0;
  for (int pos = 0; pos < sc.seqLen(); ++pos) {
    // Category 0, rate 0: the frequency of a constant column's state, 0 for
    // a variable one.
    bool same = true;
    for (int s = 1; s < sc.numberOfSeqs(); ++s) same = same && sc[s][pos] == sc[0][pos];
    constant += same ? 1 : 0;
    EXPECT_EQ(fast[static_cast<std::size_t>(pos)][0], same ? chainCopy.freq(sc[0][pos]) : 0.0) << pos;
  }
  EXPECT_EQ(constant, 613);  // as baseml counts them
}
