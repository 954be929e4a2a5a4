// The moves of the model's own parameters (exchangeabilities, frequencies,
// kappa, the proportion of invariable sites): without data the chain
// samples their priors, whose moments are known; with data its likelihood
// is always that of its current state, so every rejected proposal was
// undone exactly and the screen follows the model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "likelihood/likelihoodEngine.h"
#include "modelFixtures.h"
#include "models/modelSpec.h"
#include "sampler/posteriorChain.h"
#include "testSupport.h"

namespace {

std::unique_ptr<stochasticProcess> dnaProcess(const std::string& model, double alpha, int categories) {
  return modelSpecs::makeProcess(modelSpecs::parse(model, modelAlphabet::nucleotides),
                                 gammaDistribution(alpha, categories), {}, 0.1);
}

sequenceContainer1G missingDna(int taxa) {
  sequenceContainer1G sc;
  for (int i = 0; i < taxa; ++i)
    sc.add(sequence("?", std::string(1, static_cast<char>('A' + i)), "", i, vantrelTest::nucleotideAlphabet()));
  return sc;
}

struct moments {
  double mean, variance, mcse, ess;
};

moments of(const Vdouble& trace) {
  const auto e = effectiveSampleSize::initialMonotone(trace);
  double sum = 0.0, squares = 0.0;
  for (const double x : trace) sum += x;
  const double mean = sum / static_cast<double>(trace.size());
  for (const double x : trace) squares += (x - mean) * (x - mean);
  return {mean, squares / static_cast<double>(trace.size()), std::sqrt(e.variance / e.ess), e.ess};
}

}  // namespace

// The priors: each exchangeability of a flat Dirichlet on six values has
// mean 1/6 and variance (1/6)(5/6)/7, each frequency mean 1/4 and variance
// (1/4)(3/4)/5; kappa/(1 + kappa) is uniform (mean 1/2, variance 1/12), and
// so is the proportion of invariable sites. A Hastings factor left out or
// wrong (the Dirichlet's, the multiplier's kappa'/kappa, the rate ratio's
// x_i' x_j' / (x_i x_j), kappa's prior) moves these moments by far more
// than the tolerance. GTR is run a second time with the rate-ratio move
// alone on the exchangeabilities.
TEST(modelParameterMoves, withoutDataTheChainSamplesTheParametersPriors) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "long chains: too slow under the sanitizers, the release build runs it";
#endif
  const sequenceContainer1G data = missingDna(4);
  const dendrix_v1_0_0::tree start = vantrelTest::treeFromText("((A:0.1,B:0.1):0.1,C:0.1,D:0.1);");
  posteriorSettings settings;
  settings.categories = 4;
  // The model's moves alone: the tree's add nothing to this test.
  for (const char* move : {"branch", "tree length", "NNI", "alpha", "SPR"}) settings.weights.set(move, 0.0);
  struct modelCase {
    std::string model;
    double dirichletWeight;  // of the exchangeabilities' Dirichlet proposal
  };
  for (const auto& [model, dirichletWeight] : {modelCase{"GTR+I", 1.0}, {"HKY", 1.0}, {"GTR", 0.0}}) {
    settings.weights.set("rates", dirichletWeight);
    posteriorChain chain(data, *dnaProcess(model, 1.0, 4), start, 1.0, 5, settings);
    chain.advance(5000, true);
    const std::vector<std::string> labels = chain.parameterLabels();
    VVdouble traces(labels.size());
    std::vector<double> values;
    for (int i = 0; i < 40000; ++i) {
      chain.advance(4, false);
      chain.parameterValues(values);
      ASSERT_EQ(values.size(), labels.size());
      for (std::size_t k = 0; k < values.size(); ++k)
        traces[k].push_back(labels[k] == "kappa" ? values[k] / (1.0 + values[k]) : values[k]);
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const char first = labels[k][0];
      const double mean = first == 'r' ? 1.0 / 6.0 : first == 'p' && labels[k] != "pinv" ? 0.25 : 0.5;
      const double variance = first == 'r' ? (1.0 / 6.0) * (5.0 / 6.0) / 7.0
                              : first == 'p' && labels[k] != "pinv" ? 0.25 * 0.75 / 5.0
                                                                    : 1.0 / 12.0;
      const moments m = of(traces[k]);
      EXPECT_NEAR(m.mean, mean, 4.0 * m.mcse + 1e-3) << model << " " << labels[k];
      // The sample variance's error, about variance sqrt(2 / ESS) for
      // these light-tailed shapes, within 5 of its own.
      EXPECT_NEAR(m.variance, variance, 5.0 * variance * std::sqrt(2.0 / m.ess))
          << model << " " << labels[k] << ", ESS " << m.ess;
      EXPECT_GT(m.ess, 300.0) << model << " " << labels[k];
    }
    for (const auto& move : chain.moves()) {
      if (move.weight > 0.0 && move.parameter == "model") {
        EXPECT_GT(move.accepted, 0) << model << " " << move.name;
      }
    }
  }
}

// On data, with and without a screen: after every block the chain's
// log-likelihood is a fresh engine's for the chain's tree, alpha and model
// parameters.
TEST(modelParameterMoves, theLikelihoodIsAlwaysThatOfTheCurrentParameters) {
  const sequenceContainer1G data = vantrelTest::readReferenceAlignment("brown5.txt");
  const dendrix_v1_0_0::tree start = vantrelTest::readReferenceTree("brown5.tree");
  for (const int screen : {0, 2}) {
    posteriorSettings settings;
    settings.categories = 4;
    settings.screenCategories = screen;
    const std::unique_ptr<stochasticProcess> process = dnaProcess("GTR+I", 1.0, 4);
    posteriorChain chain(data, *process, start, 1.0, 9, settings);
    for (int block = 0; block < 6; ++block) {
      chain.advance(300, block < 2);
      if (block < 2) continue;
      std::unique_ptr<stochasticProcess> current = dnaProcess("GTR+I", chain.alpha(), 4);
      std::vector<double> values;
      chain.parameterValues(values);
      reversibleModel& m = *modelSpecs::reversibleOf(*current);
      m.setSavedParameter("rates", std::vector<double>(values.begin(), values.begin() + 6));
      m.setSavedParameter("freqs", std::vector<double>(values.begin() + 6, values.begin() + 10));
      modelSpecs::invariableOf(*current)->setProportion(values[10]);
      likelihoodEngine fresh(data);
      EXPECT_NEAR(chain.logLikelihood(), fresh.treeLogLikelihood(chain.currentTree(), *current), 1e-9)
          << "screen " << screen << ", block " << block;
    }
    long rejected = 0;
    for (const auto& move : chain.moves())
      if (move.name == "rates" || move.name == "freqs" || move.name == "pinv") rejected += move.proposed - move.accepted;
    EXPECT_GT(rejected, 50);
  }
}
