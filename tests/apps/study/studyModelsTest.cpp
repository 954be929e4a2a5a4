/*
 * Simulates long DNA alignments from study options and holds their state and pair frequencies
 * against the frequencies and transition probabilities of the same process. The options go through
 * chooseStudyModels, whose result gives the stochastic process, the root draw and the printable
 * name. A second test compares the inference process with the simulation process and checks the
 * names.
 */
#include "apps/study/studyModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorRandom.h"
#include "models/gammaDistribution.h"
#include "models/reversibleModel.h"
#include "sequences/nucleotide.h"
#include "simulation/simulateTree.h"
#include "trees/tree.h"

namespace {

studyOptions dnaOptions(const std::string& model, const std::string& freqs, const std::string& rates, double kappa) {
  studyOptions o;
  o.model = model;
  o.simFreqs = freqs;
  o.simRates = rates;
  o.simKappa = kappa;
  o.simKappaGiven = true;
  return o;
}

// The path from a to b runs through the root, so half the length goes on each branch: 0.4 gives
// 0.200000 twice. std::to_string keeps six decimals, which limits how short a length can be. Leaf
// c is not counted.
dendrix_v1_0_0::tree pairTree(double length) {
  std::istringstream in("(a:" + std::to_string(length / 2) + ",b:" + std::to_string(length / 2) + ",c:0.1);");
  dendrix_v1_0_0::tree t;
  t.readPhylipTreeTopology(in);
  return t;
}

}  // namespace

// A long alignment simulated under HKY and GTR follows the model: the
// frequencies of its states and, between two leaves at distance d, the
// share of every kind of difference are those of pi and P(d), within four
// standard errors.
TEST(studyModelsTest, SimulatedAlignmentsFollowTheModel) {
  struct wanted {
    studyOptions options;
    std::vector<double> pi;
  };
  const std::vector<wanted> cases{
      {dnaOptions("HKY", "0.3,0.2,0.2,0.3", "", 4.0), {0.3, 0.2, 0.2, 0.3}},
      {[] {
         studyOptions o = dnaOptions("GTR", "0.1,0.4,0.3,0.2", "1,8,0.5,2,3,1", 2.0);
         // dnaOptions marks kappa as given, but this case sets its exchange rates by the list, so
         // the mark is taken back.
         o.simKappaGiven = false;
         return o;
       }(),
       {0.1, 0.4, 0.3, 0.2}},
  };
  const nucleotide dna;
  const int positions = 40000;
  const double distance = 0.4;
  for (const wanted& c : cases) {
    SCOPED_TRACE(c.options.model);
    const studyModels models = chooseStudyModels(c.options);
    const std::unique_ptr<stochasticProcess> sp = models.simulationProcess(gammaDistribution(1.0, 4));
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(sp->freq(i), c.pi[static_cast<std::size_t>(i)]);
    // A fixed seed makes the draws, and so the outcome of the four-error bounds, repeatable.
    zorRandom::r = 11;
    simulateTree simulator(pairTree(distance), *sp, &dna, models.rootDraw());
    // A rate of 1 at every position keeps the a-b distance at 0.4; rates from the gamma categories
    // would turn the expected shares into a mixture over distances.
    simulator.generate_seqWithRateVector(Vdouble(positions, 1.0), positions);
    const sequenceContainer1G sc = simulator.toSeqDataWithoutInternalNodes();
    const sequence& a = sc[sc.getId("a", true)];
    const sequence& b = sc[sc.getId("b", true)];
    std::vector<double> counts(4, 0.0);
    std::vector<double> pairs(16, 0.0);
    for (int p = 0; p < positions; ++p) {
      counts[static_cast<std::size_t>(a[p])] += 1.0;
      // Row is the state in a, column the state in b: states 2 and 1 land in cell 2 * 4 + 1 = 9.
      pairs[static_cast<std::size_t>(a[p] * 4 + b[p])] += 1.0;
    }
    for (int i = 0; i < 4; ++i) {
      const double pi = c.pi[static_cast<std::size_t>(i)];
      // For pi = 0.3 the standard error is sqrt(0.21 / 40000), about 0.0023, so the share may miss
      // by about 0.0092.
      EXPECT_NEAR(counts[static_cast<std::size_t>(i)] / positions, pi, 4.0 * std::sqrt(pi * (1 - pi) / positions));
      for (int j = 0; j < 4; ++j) {
        // Reversibility lets the two branches from the root count as one of length 0.4 starting at
        // a, so the joint share is pi(i) * Pij(0.4).
        const double expected = pi * sp->Pij_t(i, j, distance);
        EXPECT_NEAR(pairs[static_cast<std::size_t>(i * 4 + j)] / positions, expected,
                    4.0 * std::sqrt(expected * (1 - expected) / positions))
            << i << " " << j;
      }
    }
  }
}

// The estimators' model holds the simulation's values; +F takes the
// alignment's frequencies; the summary names the simulation's values.
TEST(studyModelsTest, TheInferenceModelTakesTheSimulationsValues) {
  studyOptions o = dnaOptions("GTR", "0.3,0.2,0.2,0.3", "", 4.0);
  o.model = "GTR";
  // The simulation follows simModel, not model: the name below starts with HKY although the
  // estimators use GTR.
  o.simModel = "HKY";
  const studyModels models = chooseStudyModels(o);
  EXPECT_EQ(models.simulationName(), "HKY{4}+F{0.3,0.2,0.2,0.3}");
  const nucleotide dna;
  // With no sequences to count, agreement with the simulation must come from the options alone.
  sequenceContainer empty;
  const std::unique_ptr<stochasticProcess> inference = models.inferenceProcess(gammaDistribution(1.0, 4), empty);
  const std::unique_ptr<stochasticProcess> truth = models.simulationProcess(gammaDistribution(1.0, 4));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(inference->Pij_t(i, j, 0.3), truth->Pij_t(i, j, 0.3), 1e-14);
  }
  studyOptions plain;
  EXPECT_EQ(chooseStudyModels(plain).simulationName(), "JTT");
  plain.model = "k80";
  plain.simKappa = 3.5;
  EXPECT_EQ(chooseStudyModels(plain).simulationName(), "K80{3.5}");
}
