#ifndef VANTREL_TESTS_MCMC_MCMCFIXTURES_H
#define VANTREL_TESTS_MCMC_MCMCFIXTURES_H

// Small data sets and processes for the sampler's tests.
#include <sstream>
#include <string>
#include <vector>

#include "mcmc/samplerSettings.h"
#include "modelFixtures.h"
#include "models/aaJC.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

namespace mcmcFixtures {

inline const alphabet* nucleotides() { return vantrelTest::nucleotideAlphabet(); }

inline const alphabet* aminoAcids() { return vantrelTest::aminoAlphabet(); }

// Nucleotide and amino-acid Jukes-Cantor with a 4-category gamma of shape 1.
inline stochasticProcess nucleotideProcess() { return vantrelTest::makeProcess("nucJC", 1.0, 4); }

inline stochasticProcess aminoProcess() { return vantrelTest::makeProcess("aaJC", 1.0, 4); }

inline sequenceContainer1G container(const std::vector<std::pair<std::string, std::string>>& rows,
                                     const alphabet* alph) {
  sequenceContainer1G sc;
  for (const auto& [name, text] : rows) sc.add(sequence(text, name, "", sc.numberOfSeqs(), alph));
  return sc;
}

// Six sequences whose first columns never change and whose last columns
// change on almost every branch.
inline sequenceContainer1G ratesAlignment() {
  return container({{"S1", "AAAAAAAAACGTACGTAC"},
                    {"S2", "AAAAAAAAAGTCAGATCA"},
                    {"S3", "AAAAAAAAATACGCTGGT"},
                    {"S4", "AAAAAAAAACCGTATCTG"},
                    {"S5", "AAAAAAAAAGATCGGAAC"},
                    {"S6", "AAAAAAAAATGGATCCGA"}},
                   nucleotides());
}

using vantrelTest::treeFromText;

// Small run parameters for quick chains.
inline samplerSettings quickParameters() {
  samplerSettings p;
  p.numberOfCategories = 4;
  p.thinning = 10;
  p.calibrationCycle = 100;
  return p;
}

}  // namespace mcmcFixtures

#endif
