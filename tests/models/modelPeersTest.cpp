// Log-likelihoods of the models with parameters against PAML and IQ-TREE on
// fixed trees with every parameter fixed (tests/data/reference/README.md,
// modelValues.tsv): to 1e-6 (six printed decimals) without gamma, where the
// model alone decides. The peers' discrete gamma takes the category means
// between quantiles of PAML's iteration, which stops at a relative change of
// 5e-7; the distribution here is the gamma of four categories at their
// means between quantiles found to 1e-15, and the two move the
// log-likelihoods apart by up to 7e-6 (JC+G4: 6.2e-6), hence 1e-5 with
// gamma. (The program's own gammaDistribution, quantiles to a probability
// tolerance of 1e-5, moves them by about 1e-3.) IQ-TREE prints four
// decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/numRec.h"
#include "likelihood/likelihoodComputation.h"
#include "likelihood/likelihoodEngine.h"
#include "modelFixtures.h"
#include "models/distribution.h"
#include "models/modelSpec.h"
#include "testSupport.h"

namespace {

// The gamma of mean 1 and shape alpha in k categories, each at the mean of
// the distribution over its slice between exact quantiles.
class exactGamma : public distribution {
public:
  exactGamma(double alpha, int k) : _rates(static_cast<std::size_t>(k)) {
    std::vector<double> bounds{0.0};
    for (int i = 1; i < k; ++i) {
      const double q = static_cast<double>(i) / k;
      double lo = 0.0;
      double hi = 100.0;
      for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        (gammp(alpha, alpha * mid) < q ? lo : hi) = mid;
      }
      bounds.push_back(0.5 * (lo + hi));
    }
    double previous = 0.0;
    for (int i = 0; i < k; ++i) {
      const double upper = i + 1 < k ? gammp(alpha + 1.0, alpha * bounds[static_cast<std::size_t>(i + 1)]) : 1.0;
      _rates[static_cast<std::size_t>(i)] = (upper - previous) * k;
      previous = upper;
    }
  }
  exactGamma* clone() const override { return new exactGamma(*this); }
  int categories() const override { return static_cast<int>(_rates.size()); }
  double rates(int i) const override { return _global * _rates[static_cast<std::size_t>(i)]; }
  double ratesProb(int) const override { return 1.0 / static_cast<double>(_rates.size()); }
  void setGlobalRate(double r) override { _global = r; }
  double getGlobalRate() const override { return _global; }
  double getCumulativeProb(double) const override { return 0.0; }

private:
  std::vector<double> _rates;
  double _global = 1.0;
};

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

}  // namespace

TEST(modelPeersTest, LogLikelihoodsEqualThePeers) {
  const std::vector<peerRow> rows = peerRows();
  ASSERT_EQ(rows.size(), 31u);
  for (const peerRow& row : rows) {
    SCOPED_TRACE(row.model + " " + row.parameters + " against " + row.peer);
    const bool protein = row.alignment.find(".phy") != std::string::npos;
    const sequenceContainer1G sc = vantrelTest::readReferenceAlignment(row.alignment);
    const dendrix_v1_0_0::tree et = vantrelTest::readReferenceTree(row.tree);
    // The models' own frequencies: +F where the peers use the alignment's.
    std::string text = row.model.substr(0, row.model.find('+'));
    const bool observed = text == "F81" || text == "HKY" || text == "GTR" || protein;
    if (observed) text += "+F";
    if (row.model.find("+I") != std::string::npos) text += "+I";
    const modelSpec spec =
        modelSpecs::parse(text, protein ? modelAlphabet::aminoAcids : modelAlphabet::nucleotides);
    const double alpha = std::stod(parameter(row.parameters, "alpha"));
    const std::string pinv = parameter(row.parameters, "pinv");
    const std::unique_ptr<stochasticProcess> sp =
        modelSpecs::makeProcess(spec, exactGamma(alpha, alpha > 0.0 ? 4 : 1),
                                modelSpecs::empiricalFrequencies(sc, sc.alphabetSize()),
                                pinv.empty() ? 0.0 : std::stod(pinv));
    if (reversibleModel* model = modelSpecs::reversibleOf(*sp)) {
      if (text.rfind("K80", 0) == 0 || text.rfind("HKY", 0) == 0)
        model->setKappa(std::stod(parameter(row.parameters, "kappa")));
      if (text.rfind("GTR", 0) == 0) {
        // baseml's T<->C, T<->A, T<->G, C<->A, C<->G (A<->G = 1) as AC AG AT CG CT GT.
        const std::vector<double> r = numbers(parameter(row.parameters, "rates"));
        const std::vector<double> rates{r[3], 1.0, r[1], r[4], r[0], r[2]};
        model->setExchangeabilities(rates);
      }
    }
    likelihoodEngine engine(sc);
    const double lnL = engine.treeLogLikelihood(et, *sp);
    EXPECT_NEAR(lnL, row.lnL, row.peer == "iqtree2" ? 1e-4 : (alpha > 0.0 ? 1e-5 : 1e-6));
    // The plain function gives the same bits.
    EXPECT_EQ(lnL, likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, sc, *sp, nullptr));
  }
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
      spec, exactGamma(0.5, 4), modelSpecs::empiricalFrequencies(sc, 4), 0.2);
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
