#ifndef VANTREL_TESTS_ESTIMATORS_ESTIMATORSFIXTURES_H
#define VANTREL_TESTS_ESTIMATORS_ESTIMATORSFIXTURES_H

// Builders shared by the estimator tests: the program's processes, the
// reference alignments and trees, small hand-made alignments, and readers of
// the tables written by other programs.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"
#include "sequences/sequenceContainer1G.h"
#include "modelFixtures.h"
#include "testSupport.h"
#include "trees/tree.h"

namespace estimatorsFixtures {

using vantrelTest::aminoAlphabet;
using vantrelTest::nucleotideAlphabet;
using vantrelTest::readReferenceTree;
using vantrelTest::treeFromText;

// JTT with the Chebyshev accelerator as the program builds it and a discrete
// gamma of the given shape and categories.
inline stochasticProcess jttProcess(double alpha, int categories) {
  return vantrelTest::makeProcess("jones", alpha, categories);
}

// Jukes-Cantor on amino acids and on nucleotides, exact transition
// probabilities.
inline stochasticProcess aaJCProcess(double alpha, int categories) {
  return vantrelTest::makeProcess("aaJC", alpha, categories);
}

inline stochasticProcess nucJCProcess(double alpha, int categories) {
  return vantrelTest::makeProcess("nucJC", alpha, categories);
}

// Closed-form Jukes-Cantor transition probability on n states.
inline double jcP(int n, bool same, double t) {
  const double e = std::exp(-t * n / (n - 1.0));
  return same ? 1.0 / n + (n - 1.0) / n * e : 1.0 / n - e / n;
}

// A reference alignment (tests/data/reference) with gaps turned into the
// unknown code.
using vantrelTest::readReferenceAlignment;

// An alignment of the given texts, named S0, S1, ... with ids in order.
inline sequenceContainer1G alignmentOf(const std::vector<std::string>& texts, const alphabet* alph) {
  sequenceContainer1G sc;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sc.add(sequence(texts[i], "S" + std::to_string(i), "", static_cast<int>(i), alph));
  }
  return sc;
}

// The first positions of every sequence of sc.
inline sequenceContainer1G firstPositions(const sequenceContainer1G& sc, int length) {
  sequenceContainer1G out;
  for (const sequence& s : sc) {
    Vint codes;
    for (int pos = 0; pos < length; ++pos) codes.push_back(s[pos]);
    out.add(sequence(codes, s.name(), s.remark(), s.id(), s.getAlphabet()));
  }
  return out;
}

// A square or lower-triangular distance table as PHYLIP programs, codeml and
// IQ-TREE write it: the number of taxa, then per row a name and the
// distances, possibly wrapped over several lines. A row of a
// lower-triangular table holds the distances to the rows before it.
struct distanceTableFile {
  std::vector<std::string> names;
  VVdouble distances;  // full square matrix
};

inline distanceTableFile readDistanceTable(const std::string& path, bool lowerTriangle) {
  std::ifstream in(path);
  int n = 0;
  in >> n;
  distanceTableFile table;
  table.distances.assign(static_cast<std::size_t>(n), Vdouble(static_cast<std::size_t>(n), 0.0));
  for (int i = 0; i < n; ++i) {
    std::string name;
    in >> name;
    table.names.push_back(name);
    const int count = lowerTriangle ? i : n;
    for (int j = 0; j < count; ++j) {
      double d = 0.0;
      in >> d;
      table.distances[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = d;
      if (lowerTriangle) table.distances[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = d;
    }
  }
  return table;
}

}  // namespace estimatorsFixtures

#endif
