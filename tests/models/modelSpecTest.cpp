#include "models/modelSpec.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "models/chebyshevAccelerator.h"
#include "models/gammaDistribution.h"
#include "models/invariableSites.h"
#include "sequences/amino.h"
#include "sequences/fastaFormat.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

namespace {

sequenceContainer fromFasta(const std::string& text, const alphabet& a) {
  std::istringstream in(text);
  return fastaFormat::read(in, &a);
}

}  // namespace

TEST(modelSpecTest, ModelStringsInAnyCaseAndOrder) {
  // One string with what its modelSpec must report. The field name is the canonical spelling,
  // parameters is hasParameters and fixed is isFixedEntry. The two flags are not opposites: LG+F
  // has nothing left to estimate, yet it is not the table's plain entry, so both are false.
  struct wanted {
    const char* text;
    modelAlphabet data;
    const char* name;
    bool parameters;
    bool fixed;
  };
  const std::vector<wanted> cases{
      {"JC", modelAlphabet::nucleotides, "JC", false, true},
      {"hky+f+i", modelAlphabet::nucleotides, "HKY+F+I", true, false},
      {"GTR+I+F", modelAlphabet::nucleotides, "GTR+F+I", true, false},
      {"gtr+G4", modelAlphabet::nucleotides, "GTR+G4", true, false},
      {"F81+F", modelAlphabet::nucleotides, "F81+F", false, false},
      {"K2P", modelAlphabet::nucleotides, "K80", true, false},
      {"HKY85+G", modelAlphabet::nucleotides, "HKY", true, false},
      {"REV+i", modelAlphabet::nucleotides, "GTR+I", true, false},
      {"LG", modelAlphabet::aminoAcids, "LG", false, true},
      {"lg+F", modelAlphabet::aminoAcids, "LG+F", false, false},
      {"jones+F+I+G16", modelAlphabet::aminoAcids, "JTT+F+I+G16", true, false},
  };
  for (const wanted& c : cases) {
    SCOPED_TRACE(c.text);
    const modelSpec spec = modelSpecs::parse(c.text, c.data);
    EXPECT_EQ(spec.name(), c.name);
    EXPECT_EQ(spec.hasParameters(), c.parameters);
    EXPECT_EQ(spec.isFixedEntry(), c.fixed);
  }
}

TEST(modelSpecTest, UnknownModelsStopWithTheValidForms) {
  const std::string dna =
      "; a model is NAME[+F][+I][+G[k]] with NAME one of JC, K80, F81, HKY, GTR\n";
  // Each message quotes the text as typed, then gives the first reason, then the valid forms for
  // nucleotide data. Suffixes are compared without case, so +f after +F counts as repeated.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"TN93", "\nUnknown model TN93: no model is named TN93" + dna},
      {"HKY+X", "\nUnknown model HKY+X: +X is unknown or repeated" + dna},
      {"HKY+F+f", "\nUnknown model HKY+F+f: +f is unknown or repeated" + dna},
      {"GTR+", "\nUnknown model GTR+: an empty suffix after +" + dna},
      {"GTR+G0", "\nUnknown model GTR+G0: +G0 is not +G followed by a number of categories from 1 to 64" + dna},
      {"GTR+G4x", "\nUnknown model GTR+G4x: +G4x is not +G followed by a number of categories from 1 to 64" + dna},
      {"LG+F", "\nUnknown model LG+F: LG is a model of protein data, and these are nucleotide data" + dna},
  };
  for (const auto& [text, message] : cases)
    vantrelTest::expectStop([&] { (void)modelSpecs::parse(text, modelAlphabet::nucleotides); }, 1, message);
}

// Counted over every sequence, gaps, missing data and ambiguity codes left
// out; an absent state gets 1e-4 before the normalisation.
TEST(modelSpecTest, EmpiricalFrequenciesLeaveOutGapsAndAmbiguities) {
  const nucleotide dna;
  const sequenceContainer sc = fromFasta(">a\nAAC-GTNR\n>b\nAACCG?TY\n", dna);
  const std::vector<double> f = modelSpecs::empiricalFrequencies(sc, 4);
  // A 4, C 3, G 2, T 2 of 11.
  const std::vector<double> expected{4.0 / 11, 3.0 / 11, 2.0 / 11, 2.0 / 11};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f[i], expected[i]);
  // A 3, C 2, G 3 of 8, and no T. T's 1e-4 raises the sum to 1.0001, so every frequency is divided
  // by that: A becomes 0.375 / 1.0001.
  const sequenceContainer noT = fromFasta(">a\nAACG\n>b\nACGG\n", dna);
  const std::vector<double> g = modelSpecs::empiricalFrequencies(noT, 4);
  EXPECT_DOUBLE_EQ(g[3], 1e-4 / (1.0 + 1e-4));
  EXPECT_DOUBLE_EQ(g[0], 0.375 / (1.0 + 1e-4));
  // Every character here is a gap, missing or ambiguous, so the count is 0 and there is nothing to
  // divide by.
  vantrelTest::expectStop([&] { (void)modelSpecs::empiricalFrequencies(fromFasta(">a\nN-?\n>b\nRY-\n", dna), 4); },
                          1,
                          "\nThe alignment holds no residue that is not a gap, missing or ambiguous: it has no "
                          "empirical frequencies (+F)\n");
}

// A fixed entry keeps the table's process (Chebyshev expansions for a
// matrix); +F and +I give the exact reversible model, with the alignment's
// frequencies and the zero-rate class.
TEST(modelSpecTest, ProcessesOfTheModelStrings) {
  const gammaDistribution gamma(0.5, 4);
  const std::vector<double> freqs(20, 0.05);
  const auto lg = modelSpecs::makeProcess(modelSpecs::parse("LG", modelAlphabet::aminoAcids), gamma, freqs);
  EXPECT_NE(dynamic_cast<const chebyshevAccelerator*>(lg->getPijAccelerator()), nullptr);
  EXPECT_EQ(modelSpecs::reversibleOf(*lg), nullptr);
  // Equal identities mean that the string and the table lead to the same process, so state kept
  // under an identity serves both.
  EXPECT_EQ(lg->identity(), modelTable::makeProcess(modelTable::modelNamed("LG"), gamma)->identity());

  std::vector<double> skewed(20, 0.04);
  // 0.24 + 19 * 0.04 = 1, and state 0 stands out from the rest.
  skewed[0] = 0.24;
  const auto lgf = modelSpecs::makeProcess(modelSpecs::parse("LG+F+I", modelAlphabet::aminoAcids), gamma, skewed, 0.2);
  const reversibleModel* model = modelSpecs::reversibleOf(*lgf);
  ASSERT_NE(model, nullptr);
  EXPECT_DOUBLE_EQ(lgf->freq(0), 0.24);
  // The exchangeabilities are LG's and the frequencies the alignment's, so no free parameter of
  // the model remains.
  EXPECT_TRUE(model->parameters().empty());
  ASSERT_NE(modelSpecs::invariableOf(*lgf), nullptr);
  // The zero-rate class comes first, with the given proportion 0.2, followed by the four gamma
  // categories.
  EXPECT_EQ(lgf->categories(), 5);
  EXPECT_EQ(lgf->ratesProb(0), 0.2);

  // Every entry takes +F and +I: Poisson's closed form becomes the equal
  // reversible matrix, with the same values.
  const auto poisson = modelSpecs::makeProcess(modelSpecs::parse("Poisson+I", modelAlphabet::aminoAcids), gamma, freqs);
  const auto closed = modelTable::makeProcess(modelTable::modelNamed("Poisson"), gamma);
  for (const double t : {0.05, 0.7}) {
    EXPECT_NEAR(poisson->Pij_t(0, 0, t), closed->Pij_t(0, 0, t), 1e-14);
    EXPECT_NEAR(poisson->Pij_t(3, 7, t), closed->Pij_t(3, 7, t), 1e-14);
  }
  for (const modelEntry& entry : modelTable::entries()) {
    // Filled in by hand rather than parsed, so that each entry is combined with both suffixes
    // whatever its name. The frequencies are equal and sized to the entry's alphabet, 4 or 20.
    modelSpec spec;
    spec.entry = &entry;
    spec.empiricalFrequencies = true;
    spec.invariableSites = true;
    EXPECT_EQ(modelSpecs::makeProcess(spec, gamma, std::vector<double>(static_cast<std::size_t>(entry.alphabetSize()),
                                                                       1.0 / entry.alphabetSize()))
                  ->categories(),
              5)
        << entry.name;
  }

  // Free frequencies start at the ones given; a change in place changes the
  // process's identity.
  const std::vector<double> dnaFreqs{0.1, 0.2, 0.3, 0.4};
  auto hky = modelSpecs::makeProcess(modelSpecs::parse("HKY", modelAlphabet::nucleotides), gamma, dnaFreqs);
  EXPECT_DOUBLE_EQ(hky->freq(3), 0.4);
  // Read before the change, since setKappa acts on the model inside this same process.
  const std::uint64_t before = hky->identity();
  modelSpecs::reversibleOf(*hky)->setKappa(5.0);
  EXPECT_NE(hky->identity(), before);
}
