#ifndef VANTREL_MODELS_CHEBYSHEVACCELERATOR_H
#define VANTREL_MODELS_CHEBYSHEVACCELERATOR_H

#include <memory>

#include "common/definitions.h"
#include "models/pijAccelerator.h"

// Transition probabilities from Chebyshev expansions of every P_ij(t) over
// one branch-length interval between u and v.
//
// At construction each P_ij is sampled at the N Chebyshev nodes
//   t_k = cos(pi (k + 1/2) / N) (u - v)/2 + (u + v)/2,   k = 0 .. N-1,
// and its coefficients are c_l = (2/N) sum_k cos(pi l (k + 1/2) / N) P_ij(t_k).
// The coefficients of the first and second derivatives follow from the
// recurrence c'_l = c'_{l+2} + 2 (l + 1) c_{l+1}, scaled by 2/(u - v).
// Evaluation maps t to y = (2t - v - u)/(u - v) and sums the terms of index
// 0 .. m by Clenshaw's recurrence:
//   P_ij(t) ~ sum_{l=0..m} c_l T_l(y) - c_0 / 2.
// Outside the closed interval, and for an approximate probability that is
// not in (0, 1], the model's exact value is returned. Derivatives are not
// clamped.
//
// Each table holds n x n x N coefficients, laid out as [(i * n + j) * N + l]
// for characters i, j and coefficient l. When n exceeds the model's own
// alphabet size, the pairs the model does not have keep zero coefficients.
class chebyshevAccelerator : public pijAccelerator {
public:
  // The program uses n = 20, N = 60, m = 13, u = 0 and v = 2. A null model,
  // n < 1, N < 2, or m outside 0 .. N-1 stops the program.
  explicit chebyshevAccelerator(const replacementModel* model, int alphabetSize = 20, int totalNumOfCoef = 60,
                                int usingNumberOfCoef = 13, double from = 0.0, double to = 2.0);
  chebyshevAccelerator(const chebyshevAccelerator& other);
  chebyshevAccelerator& operator=(const chebyshevAccelerator& other);
  chebyshevAccelerator(chebyshevAccelerator&&) noexcept = default;
  chebyshevAccelerator& operator=(chebyshevAccelerator&&) noexcept = default;
  ~chebyshevAccelerator() override = default;

  chebyshevAccelerator* clone() const override { return new chebyshevAccelerator(*this); }
  double Pij_t(int i, int j, double t) const override;
  double freq(int i) const override { return _pb->freq(i); }
  double dPij_dt(int i, int j, double t) const override;
  double d2Pij_dt2(int i, int j, double t) const override;
  const replacementModel* getReplacementModel() const override { return _pb.get(); }
  // The owned model, for a caller that changes it in place. The expansions
  // stay those of the model at construction; values outside the interval
  // follow the model.
  replacementModel* getReplacementModel() { return _pb.get(); }
  int alphabetSize() const override { return _pb->alphabetSize(); }
  // The hash of n, N, m, u, v and the model's identity at construction
  // (what the coefficients come from), combined with the model's identity
  // now (the exact values outside the interval). Unknown when the model's is.
  std::uint64_t identity() const override;
  // Every entry's Clenshaw recurrence runs side by side with the others
  // (clenshawKernel), with each entry's arithmetic exactly that of Pij_t.
  void fillPij_t(double t, double* out) const override;
  void fillUpperPij_t(double t, double* out) const override;
  // The listed entries' Clenshaw sums side by side over tables of their own
  // coefficients (clenshawKernel), each entry's arithmetic that of Pij_t and
  // dPij_dt; outside the interval the model's whole matrix, as fillPij_t.
  std::unique_ptr<pijCells> cellsOf(std::vector<int> cells) const override;
  // Inside the interval: the Clenshaw sums of the upper triangle's columns
  // (the same sums as fillUpperPij_t, in another order of cells).
  bool fillUpperByColumns(double t, double* packed) const override;

  // c[0 .. N-1] := the Chebyshev coefficients of the model's P_ij.
  void chebft(Vdouble& c, int N, int i, int j) const;
  // cder[0 .. N-1] := the coefficients of the derivative of the expansion c.
  void chder(const Vdouble& c, Vdouble& cder, int N) const;

private:
  class cellsOfTable;
  // The N nodes t_k on [u, v] and the weights cos(pi l (k + 1/2) / N) at
  // [l * N + k], computed once for every pair's coefficients.
  struct chebyshevNodes {
    chebyshevNodes(int N, double from, double to);
    std::size_t count;
    Vdouble nodes;
    Vdouble cosines;
  };
  void chebft(Vdouble& c, const chebyshevNodes& at, int i, int j) const;
  bool outsideRange(double t) const { return (t - _to) * (t - _from) > 0; }
  double evaluate(const Vdouble& table, int i, int j, double t) const;

  Vdouble _coefficients;                  // P_ij
  Vdouble _derivativeCoefficients;        // dP_ij/dt
  Vdouble _secondDerivativeCoefficients;  // d2P_ij/dt2
  // The coefficients of P_ij 0 .. m, coefficient by coefficient, for the
  // side-by-side evaluation: [l * cells + i * n + j], cells = n * n padded
  // to clenshawKernel's blocks with zeros.
  Vdouble _coefficientsByOrder;
  // The same for the diagonal and upper triangle, cells in row order
  // ((0,0), (0,1), .., (0,n-1), (1,1), ..), n (n + 1) / 2 padded.
  Vdouble _upperCoefficientsByOrder;
  // The same column by column ((0,0), (0,1), (1,1), (0,2), ..).
  Vdouble _columnCoefficientsByOrder;
  int _alphabetSize;
  int _totalNumOfCoef;
  int _usingNumberOfCoef;
  std::unique_ptr<replacementModel> _pb;
  double _from;  // u
  double _to;    // v
  // The hash of the coefficients' origin (see identity()).
  std::uint64_t _tableIdentity = parameterHash::unknown;
};

#endif
