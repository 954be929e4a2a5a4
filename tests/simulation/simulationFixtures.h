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

#include "modelFixtures.h"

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
inline stochasticProcess aaJCProcess() { return vantrelTest::makeProcess("aaJC", 1.0, 1); }

// The program's study model: JTT, gamma shape 1 with 4 categories, Chebyshev
// transition probabilities.
inline stochasticProcess jttProcess() { return vantrelTest::makeProcess("jones", 1.0, 4); }

inline const alphabet* aminoAlphabet() { return vantrelTest::aminoAlphabet(); }

inline const alphabet* nucleotideAlphabet() { return vantrelTest::nucleotideAlphabet(); }

using vantrelTest::treeFromText;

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
