#ifndef VANTREL_TESTS_SUPPORT_MODELFIXTURES_H
#define VANTREL_TESTS_SUPPORT_MODELFIXTURES_H

// Builders shared by the tests of the subsystems above the models: the
// alphabets, the processes as the program builds them, trees from Newick
// text and the reference data of tests/data/reference. Header only: a test
// that includes it links the libraries it uses.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "models/nucJC.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/molphyFormat.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"
#include "common/definitions.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"
#include "trees/tree.h"

namespace vantrelTest {

inline const alphabet* aminoAlphabet() {
  static const amino alph;
  return &alph;
}

inline const alphabet* nucleotideAlphabet() {
  static const nucleotide alph;
  return &alph;
}

// The process the program builds for a model of the model table (any of its
// accepted names: "jones", "dayhoff", "wag", "mtREV24", "cpREV45", "lg",
// "aaJC", "nucJC", ...) with a discrete gamma of the given shape and
// categories.
inline stochasticProcess makeProcess(const std::string& model, double alpha, int categories) {
  return *modelTable::makeProcess(modelTable::modelNamed(model), gammaDistribution(alpha, categories));
}

// A tree read from Newick text, internal nodes named N1, N2, ... in
// pre-order, as the file reader does.
inline dendrix_v1_0_0::tree treeFromText(const std::string& text) {
  std::istringstream in(text);
  dendrix_v1_0_0::tree et;
  et.readPhylipTreeTopology(in);
  et.create_names_to_internal_nodes();
  return et;
}

inline dendrix_v1_0_0::tree readReferenceTree(const std::string& file) {
  return dendrix_v1_0_0::tree(dataPath("reference/" + file));
}

// A reference alignment (protein phylip, or the nucleotide molphy file) with
// its gaps turned into the unknown code.
inline sequenceContainer1G readReferenceAlignment(const std::string& file) {
  std::ifstream in(dataPath("reference/" + file));
  sequenceContainer1G sc = (file.find(".phy") != std::string::npos) ? phylipFormat::read(in, aminoAlphabet())
                                                                    : molphyFormat::read(in, nucleotideAlphabet());
  sc.changeGapsToMissingData();
  return sc;
}

// The rates of a reference rates file: comment lines start with "#", then
// one line per position, its number and its rate.
inline Vdouble readReferenceRates(const std::string& file) {
  std::ifstream in(dataPath("reference/" + file));
  Vdouble rates;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int position = 0;
    double rate = 0.0;
    fields >> position >> rate;
    rates.push_back(rate);
  }
  return rates;
}

}  // namespace vantrelTest

#endif
