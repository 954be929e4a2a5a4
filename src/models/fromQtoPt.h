#ifndef VANTREL_MODELS_FROMQTOPT_H
#define VANTREL_MODELS_FROMQTOPT_H

#include "common/definitions.h"
#include "models/replacementModel.h"

// Scales the rate matrix q in place so that its mean rate at equilibrium is
// one: with s = sum_i freq[i] * q[i][i], every entry is multiplied by -1/s.
// A zero s (a matrix without replacements) stops the program.
void normalizeQ(VVdouble& q, const Vdouble& freq);

// Transition probabilities of a time-reversible rate matrix Q by
// diagonalisation.
//
// Because pi_i Q_ij = pi_j Q_ji, the matrix Qsym = D^1/2 Q D^-1/2 with
// D = diag(pi) is symmetric, Qsym = W diag(lambda) W^T with orthonormal W.
// Then Q = U diag(lambda) V with U = D^-1/2 W and V = W^T D^1/2, and
//   P(t) = exp(Q t) = U diag(exp(lambda t)) V,
//   P_ij(t) = sum_k V[k][j] U[i][k] exp(t lambda_k),
// with the derivatives carrying the factors lambda_k and lambda_k^2. The
// time unit is one expected substitution per site when Q is normalised.
class q2pt : public replacementModel {
public:
  q2pt() = default;

  // Decomposes Q (n x n) with frequencies freq (n entries).
  void fillFromRateMatrix(const Vdouble& freq, const VVdouble& q);

  // Qsym[i][j] = sqrt(pi_i) * Q[i][j] / sqrt(pi_j) where Q[i][j] != 0, else 0.
  static void calc_symmetric_q(const VVdouble& q, VVdouble& qSym, const Vdouble& freq);
  // U[i][j] = W[i][j] / sqrt(pi_i) and V[i][j] = sqrt(pi_j) * W[j][i] where
  // pi_i and pi_j are not 0, else 0; column k of eigenvectors is W's.
  static void calc_left_and_right_eig_of_pam(VVdouble& u, VVdouble& v, const VVdouble& eigenvectors,
                                             const Vdouble& freq);

  // Stops the program for t < 0; a result outside [0, 1] by more than the
  // tolerance 1e-4 stops it too, smaller excursions are clamped.
  double Pij_t(int i, int j, double t) const override;
  void fillPij_t(double t, double* out) const override;
  double freq(int i) const override { return _freq[static_cast<std::size_t>(i)]; }
  double dPij_dt(int i, int j, double t) const override;
  double d2Pij_dt2(int i, int j, double t) const override;
  q2pt* clone() const override { return new q2pt(*this); }
  int alphabetSize() const override { return static_cast<int>(_freq.size()); }

  const VVdouble& getLeftEigen() const { return _leftEigen; }
  const VVdouble& getRightEigen() const { return _rightEigen; }
  const Vdouble& getEigenValues() const { return _eigenValues; }

private:
  double _err = 0.0001;
  Vdouble _freq;
  VVdouble _leftEigen;    // U
  VVdouble _rightEigen;   // V
  Vdouble _eigenValues;   // lambda
};

// The sums of the eigen form, shared by q2pt and vemAll.
namespace eigenPij {
// sum_{k = 0 .. n-1} V[k][j] * U[i][k] * exp(t * lambda_k) * lambda_k^order,
// summed in increasing k, order 0, 1 or 2.
double sum(const VVdouble& u, const VVdouble& v, const Vdouble& lambda, int i, int j, double t, int order);
// p set to 0 when -err < p < 0 and to 1 when 1 < p < 1 + err; any other value
// outside [0, 1] stops the program with "error in function pijt... ".
double clampProbability(double p, double err);
// clampProbability(sum(u, v, lambda, i, j, t, 0), err) for every i and j, row
// by row into out; each exponential is computed once for all entries.
void fillProbabilities(const VVdouble& u, const VVdouble& v, const Vdouble& lambda, double t, double err,
                       double* out);
}  // namespace eigenPij

#endif
