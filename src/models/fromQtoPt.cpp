/*
 * Turns a reversible rate matrix into transition probabilities and their derivatives for any
 * branch length. The costly part, one eigendecomposition of the symmetrised matrix, runs in
 * fillFromRateMatrix and leaves its factors in the members; every later query only sums products
 * of those factors with exponentials, so the fill has to come first. Scaling by normalizeQ is a
 * separate step for the caller, to be done before the decomposition if time is to count expected
 * substitutions.
 */
#include "models/fromQtoPt.h"

#include <cmath>
#include <vector>

#include "common/errorMsg.h"
#include "common/numRec.h"

void normalizeQ(VVdouble& q, const Vdouble& freq) {
  // The diagonal of a rate matrix is negative, so the sum is minus the mean rate and the factor
  // below comes out positive. With frequencies 0.5 and 0.5 and both diagonal entries -2, the sum
  // is -2, the factor 0.5, and the diagonal becomes -1.
  double sum = 0.0;
  for (std::size_t i = 0; i < q.size(); ++i) sum += freq[i] * q[i][i];
  if (sum == 0.0) {
    errorMsg::reportError("error in function normalizeQ: the rate matrix has no replacements");
  }
  const double factor = -1.0 / sum;
  for (Vdouble& row : q) {
    for (double& entry : row) entry *= factor;
  }
}

void q2pt::fillFromRateMatrix(const Vdouble& freq, const VVdouble& q) {
  const std::size_t n = q.size();
  VVdouble qSym;
  calc_symmetric_q(q, qSym, freq);

  VVdouble eigenvectors(n, Vdouble(n, 0.0));
  Vdouble eigenValues(n, 0.0);
  MyJacobi(qSym, eigenvectors, eigenValues);

  VVdouble u;
  VVdouble v;
  calc_left_and_right_eig_of_pam(u, v, eigenvectors, freq);

  // The members are replaced only here, after the decomposition has finished in locals; all four
  // must come from the same matrix, since the sums combine them by index.
  _freq = freq;
  _leftEigen = std::move(u);
  _rightEigen = std::move(v);
  _eigenValues = std::move(eigenValues);
}

void q2pt::calc_symmetric_q(const VVdouble& q, VVdouble& qSym, const Vdouble& freq) {
  const std::size_t n = q.size();
  qSym.assign(n, Vdouble(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      // Skipping zero entries keeps a zero rate with freq[j] = 0 from becoming 0/0. For
      // frequencies 0.64 and 0.16 with rates 0.1 and 0.4, both off-diagonal entries become 0.2
      // (0.8 * 0.1 / 0.4 and 0.4 * 0.4 / 0.8).
      if (q[i][j] != 0.0) qSym[i][j] = std::sqrt(freq[i]) * q[i][j] / std::sqrt(freq[j]);
    }
  }
}

void q2pt::calc_left_and_right_eig_of_pam(VVdouble& u, VVdouble& v, const VVdouble& eigenvectors,
                                          const Vdouble& freq) {
  const std::size_t n = eigenvectors.size();
  u.assign(n, Vdouble(n, 0.0));
  v.assign(n, Vdouble(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (freq[i] != 0.0 && freq[j] != 0.0) {
        u[i][j] = eigenvectors[i][j] / std::sqrt(freq[i]);
        // The indices are swapped because V holds eigenvector i in row i, while U keeps
        // eigenvector j in column j.
        v[i][j] = std::sqrt(freq[j]) * eigenvectors[j][i];
      }
    }
  }
}

double q2pt::Pij_t(int i, int j, double t) const {
  if (t < 0) errorMsg::reportError("negative length in routine Pij_t");
  return eigenPij::clampProbability(eigenPij::sum(_leftEigen, _rightEigen, _eigenValues, i, j, t, 0), _err);
}

void q2pt::fillPij_t(double t, double* out) const {
  if (t < 0) errorMsg::reportError("negative length in routine Pij_t");
  eigenPij::fillProbabilities(_leftEigen, _rightEigen, _eigenValues, t, _err, out);
}

double q2pt::dPij_dt(int i, int j, double t) const {
  // Derivatives are not clamped: they may be negative or exceed 1.
  return eigenPij::sum(_leftEigen, _rightEigen, _eigenValues, i, j, t, 1);
}

double q2pt::d2Pij_dt2(int i, int j, double t) const {
  return eigenPij::sum(_leftEigen, _rightEigen, _eigenValues, i, j, t, 2);
}

namespace eigenPij {

double sum(const VVdouble& u, const VVdouble& v, const Vdouble& lambda, int i, int j, double t, int order) {
  const std::size_t row = static_cast<std::size_t>(i);
  const std::size_t column = static_cast<std::size_t>(j);
  double total = 0.0;
  for (std::size_t k = 0; k < lambda.size(); ++k) {
    double term = v[k][column] * u[row][k] * std::exp(t * lambda[k]);
    // Each derivative with respect to t brings down one more factor lambda[k]; order 0 skips this
    // loop.
    for (int power = 0; power < order; ++power) term = term * lambda[k];
    total += term;
  }
  return total;
}

namespace {

// row[j] = sum over k of vRows[k][j] * ui[k] * e[k], from 0 in increasing
// k, for j below n: the loop over k is outside, so that one term of every j
// is added at once, the lanes of a vector holding different j.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void rowSums(std::size_t n, const double* const* vRows, const double* ui, const double* e, double* row) {
  for (std::size_t j = 0; j < n; ++j) row[j] = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double* const vk = vRows[k];
    const double uik = ui[k];
    const double ek = e[k];
    for (std::size_t j = 0; j < n; ++j) row[j] += vk[j] * uik * ek;
  }
}

}  // namespace

void fillProbabilities(const VVdouble& u, const VVdouble& v, const Vdouble& lambda, double t, double err,
                       double* out) {
  const std::size_t n = lambda.size();
  Vdouble e(n);
  // For 20 states this takes 20 exponentials, where calling sum for each of the 400 entries would
  // take 8000.
  for (std::size_t k = 0; k < n; ++k) e[k] = std::exp(t * lambda[k]);
  std::vector<const double*> vRows(n);
  for (std::size_t k = 0; k < n; ++k) vRows[k] = v[k].data();
  Vdouble row(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Entry (i, j) is the sum of sum(u, v, lambda, i, j, t, 0), term by term.
    rowSums(n, vRows.data(), u[i].data(), e.data(), row.data());
    for (std::size_t j = 0; j < n; ++j) out[i * n + j] = clampProbability(row[j], err);
  }
}

double clampProbability(double p, double err) {
  // Both tolerance bounds are strict. With err = 0.0001, -0.00005 becomes 0 and 1.00005 becomes 1,
  // while 1.0002 reaches the error below.
  if (p < 0.0 && p > -err) p = 0.0;
  if (p > 1.0 && p < 1.0 + err) p = 1.0;
  if (p > 1.0 || p < 0.0) errorMsg::reportError("error in function pijt... ");
  return p;
}

}  // namespace eigenPij
