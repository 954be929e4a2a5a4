#ifndef VANTREL_TESTS_SIMULATION_SIMULATIONFIXTURES_H
#define VANTREL_TESTS_SIMULATION_SIMULATIONFIXTURES_H

// Builders shared by the simulation tests: processes, trees from Newick text
// and the generator's upcoming draws.
#include <cstdint>
#include <sstream>
#include <string>

#include "common/zorRandom.h"
#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/pijAccelerator.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "trees/tree.h"

namespace simulationFixtures {

// A provider with the same probability p for every pair of states and every
// branch length: each row sums to size * p. With size 4 and p a power of two
// every running sum is exact, so a fraction u gives the state floor(u / p)
// when u < size * p and another try otherwise.
class flatAccelerator : public pijAccelerator {
public:
  flatAccelerator(int size, double p) : _size(size), _p(p) {}
  flatAccelerator* clone() const override { return new flatAccelerator(*this); }
  double Pij_t(int, int, double) const override { return _p; }
  double freq(int) const override { return 1.0 / _size; }
  double dPij_dt(int, int, double) const override { return 0.0; }
  double d2Pij_dt2(int, int, double) const override { return 0.0; }
  const replacementModel* getReplacementModel() const override { return nullptr; }
  int alphabetSize() const override { return _size; }

private:
  int _size;
  double _p;
};

inline stochasticProcess flatProcess(int size, double p) {
  const gammaDistribution distribution(1.0, 1);
  const flatAccelerator accelerator(size, p);
  return stochasticProcess(&distribution, &accelerator);
}

// Amino-acid Jukes-Cantor with exact transition probabilities.
inline stochasticProcess aaJCProcess() {
  const gammaDistribution distribution(1.0, 1);
  const aaJC model;
  const trivialAccelerator accelerator(&model);
  return stochasticProcess(&distribution, &accelerator);
}

// The program's study model: JTT, gamma shape 1 with 4 categories, Chebyshev
// transition probabilities (n 20, N 60, m 13 on [0, 2]).
inline stochasticProcess jttProcess() {
  const gammaDistribution distribution(1.0, 4);
  const vemAll model(datMatrixHolder::jones);
  const chebyshevAccelerator accelerator(&model, 20, 60, 13, 0.0, 2.0);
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

// A tree read from Newick text, internal nodes named N1, N2, ... in
// pre-order, as the file reader does.
inline dendrix_v1_0_0::tree treeFromText(const std::string& text) {
  std::istringstream in(text);
  dendrix_v1_0_0::tree et;
  et.readPhylipTreeTopology(in);
  et.create_names_to_internal_nodes();
  return et;
}

// The next count fractions of the generator from its current state, which is
// left unchanged.
inline Vdouble upcomingFractions(int count) {
  const std::int64_t saved = zorRandom::r;
  Vdouble u(static_cast<std::size_t>(count));
  for (double& value : u) value = zorRandom::giveUniformFraction();
  zorRandom::r = saved;
  return u;
}

// The generator's state after count more draws from its current state, which
// is left unchanged.
inline std::int64_t stateAfter(int count) {
  const std::int64_t saved = zorRandom::r;
  for (int i = 0; i < count; ++i) zorRandom::giveUniformFraction();
  const std::int64_t after = zorRandom::r;
  zorRandom::r = saved;
  return after;
}

}  // namespace simulationFixtures

#endif
