#ifndef VANTREL_TESTS_LIKELIHOOD_LIKELIHOODFIXTURES_H
#define VANTREL_TESTS_LIKELIHOOD_LIKELIHOODFIXTURES_H

// Builders shared by the likelihood tests: processes of the program's models
// and the reference alignments with their trees.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/molphyFormat.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"
#include "trees/tree.h"

namespace likelihoodFixtures {

// The process the program builds for a model name: the matrix models with the
// Chebyshev accelerator (n 20, N 60, m 13 on [0, 2]), the Jukes-Cantor models
// with the pass-through accelerator.
inline stochasticProcess makeProcess(const std::string& model, double alpha, int categories) {
  const gammaDistribution distribution(alpha, categories);
  if (model == "aaJC") {
    const aaJC m;
    const trivialAccelerator accelerator(&m);
    return stochasticProcess(&distribution, &accelerator);
  }
  if (model == "nucJC") {
    const nucJC m;
    const trivialAccelerator accelerator(&m);
    return stochasticProcess(&distribution, &accelerator);
  }
  static const std::map<std::string, const datMatrixString*> matrices = {
      {"jones", &datMatrixHolder::jones},     {"dayhoff", &datMatrixHolder::dayhoff},
      {"wag", &datMatrixHolder::wag},         {"mtREV24", &datMatrixHolder::mtREV24},
      {"cpREV45", &datMatrixHolder::cpREV45}};
  const vemAll m(*matrices.at(model));
  const chebyshevAccelerator accelerator(&m, 20, 60, 13, 0.0, 2.0);
  return stochasticProcess(&distribution, &accelerator);
}

inline const alphabet* aminoAlphabet() {
  static const amino alph;
  return &alph;
}

inline const alphabet* nucleotideAlphabet() {
  static const nucleotide alph;
  return &alph;
}

// A reference alignment with its gaps turned into missing data.
inline sequenceContainer1G readReferenceAlignment(const std::string& file) {
  std::ifstream in(vantrelTest::dataPath("reference/" + file));
  sequenceContainer1G sc = (file.find(".phy") != std::string::npos)
                               ? phylipFormat::read(in, aminoAlphabet())
                               : molphyFormat::read(in, nucleotideAlphabet());
  sc.changeGapsToMissingData();
  return sc;
}

inline dendrix_v1_0_0::tree readReferenceTree(const std::string& file) {
  return dendrix_v1_0_0::tree(vantrelTest::dataPath("reference/" + file));
}

inline dendrix_v1_0_0::tree treeFromText(const std::string& text) {
  std::istringstream in(text);
  dendrix_v1_0_0::tree et;
  et.readPhylipTreeTopology(in);
  et.create_names_to_internal_nodes();
  return et;
}

}  // namespace likelihoodFixtures

#endif
