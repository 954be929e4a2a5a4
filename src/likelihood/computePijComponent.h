#ifndef VANTREL_LIKELIHOOD_COMPUTEPIJCOMPONENT_H
#define VANTREL_LIKELIHOOD_COMPUTEPIJCOMPONENT_H

#include <vector>

#include "common/definitions.h"
#include "models/stochasticProcess.h"
#include "trees/tree.h"

// Transition probabilities P_ij(t) (or their first or second derivative) of
// one branch: entry [i][j] is for character i at the father and j at the son.
// The diagonal and upper triangle come from the process; the lower triangle
// follows from detailed balance, P_ji = pi_i P_ij / pi_j.
class computePijHomSpec {
public:
  computePijHomSpec() = default;
  virtual ~computePijHomSpec() = default;
  computePijHomSpec(const computePijHomSpec&) = default;
  computePijHomSpec& operator=(const computePijHomSpec&) = default;

  // t: branch length in expected substitutions per site; derivationOrder 0,
  // 1 or 2 (any other order leaves the entries unchanged).
  void fillPij(double t, const stochasticProcess& sp, int alphabetSize, int derivationOrder = 0);
  // An alphabetSize x alphabetSize matrix of zeros.
  void setZero(int alphabetSize);

  double getPij(int i, int j) const { return _V[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
  int alphabetSize() const { return static_cast<int>(_V.size()); }
  const VVdouble& matrix() const { return _V; }

private:
  VVdouble _V;
};

// The matrix of the per-branch fillPij above (t, sp, n, order 0), bit for bit, into
// the row-major n x n array m: the diagonal and upper triangle from
// sp.fillUpperPij_t, then below the diagonal m[j][i] = (freq[i] * m[i][j]) /
// freq[j], freq holding sp.freq(0 .. n-1). The divisions run side by side
// (each one exactly the scalar one). A zero freq[j], j >= 1, stops the
// program as fillPij does, after the upper triangle was filled.
void fillReversiblePij(const stochasticProcess& sp, const double* freq, int n, double t, double* m);

// One matrix per node, indexed by node id: entry n is the branch above node n
// (distance to father x the process's global rate). The root's matrix is zero.
class computePijHom {
public:
  computePijHom() = default;
  virtual ~computePijHom() = default;
  computePijHom(const computePijHom&) = default;
  computePijHom& operator=(const computePijHom&) = default;

  void fillPij(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp, int alphabetSize,
               int derivationOrder = 0);

  const computePijHomSpec& operator[](int nodeId) const { return _V[static_cast<std::size_t>(nodeId)]; }
  double getPij(int nodeId, int i, int j) const { return _V[static_cast<std::size_t>(nodeId)].getPij(i, j); }
  int size() const { return static_cast<int>(_V.size()); }

private:
  std::vector<computePijHomSpec> _V;
};

// One computePijHom per rate category: category k uses the tree with every
// branch multiplied by rates(k) / globalRate (and then by the global rate).
class computePijGam {
public:
  computePijGam() = default;
  virtual ~computePijGam() = default;
  computePijGam(const computePijGam&) = default;
  computePijGam& operator=(const computePijGam&) = default;

  void fillPij(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp, int alphabetSize,
               int derivationOrder = 0);

  const computePijHom& operator[](int category) const { return _V[static_cast<std::size_t>(category)]; }
  int categories() const { return static_cast<int>(_V.size()); }

private:
  std::vector<computePijHom> _V;
};

#endif
