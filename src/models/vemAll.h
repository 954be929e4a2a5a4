#ifndef VANTREL_MODELS_VEMALL_H
#define VANTREL_MODELS_VEMALL_H

#include <string>

#include "common/definitions.h"
#include "models/datMatrixHolder.h"
#include "models/replacementModel.h"

// An empirical amino-acid model built from a matrix text in the ".dat"
// layout (readDatMatrixFromString): exchangeabilities S and frequencies pi
// give the rate matrix Q[i][j] = pi_j S[i][j], normalised to one expected
// substitution per unit time (fromWagSandFreqToQ), whose symmetrised form is
// diagonalised once (q2pt). Then
//   P_ij(t) = sum_k V[k][j] U[i][k] exp(t lambda_k),
// dP_ij/dt and d2P_ij/dt2 carrying the extra factors lambda_k and lambda_k^2.
// The model is immutable after construction.
class vemAll : public replacementModel {
public:
  explicit vemAll(const datMatrixString& matrix);

  // Stops the program for t < 0, after writing the offending length to
  // standard error; a result outside [0, 1] by more than the tolerance 1e-4
  // stops it too, smaller excursions are clamped.
  double Pij_t(int i, int j, double t) const override;
  void fillPij_t(double t, double* out) const override;
  double freq(int i) const override { return _freq[static_cast<std::size_t>(i)]; }
  double dPij_dt(int i, int j, double t) const override;
  double d2Pij_dt2(int i, int j, double t) const override;
  vemAll* clone() const override { return new vemAll(*this); }
  int alphabetSize() const override { return 20; }
  // The hash of the eigen decomposition, the frequencies and the tolerance,
  // computed once at construction (the model never changes).
  std::uint64_t identity() const override { return _identity; }

  const VVdouble& getLeftEigen() const { return _leftEigen; }
  const VVdouble& getRightEigen() const { return _rightEigen; }
  const Vdouble& getEigenValues() const { return _eigenValues; }

private:
  void fillMatrices(const std::string& matrixText);

  double _err;
  VVdouble _leftEigen;    // U
  VVdouble _rightEigen;   // V
  Vdouble _eigenValues;   // lambda
  Vdouble _freq;          // pi, as read
  std::uint64_t _identity = parameterHash::unknown;
};

#endif
