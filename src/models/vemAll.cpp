/*
 * Builds an amino-acid model once, going from matrix text through a rate matrix to its eigen
 * decomposition, and then answers probability queries from the stored result. The constructor does
 * all the parsing and decomposing through fillMatrices; the query methods only read. Probabilities
 * are clamped within a tolerance, while derivatives are returned as summed.
 */
#include "models/vemAll.h"

#include <sstream>

#include "common/errorMsg.h"
#include "models/fromQtoPt.h"
#include "models/readDatMatrix.h"

// _err has to be set before fillMatrices runs, because the hash computed there includes it.
vemAll::vemAll(const datMatrixString& matrix) : _err(0.0001) { fillMatrices(std::string(matrix.text())); }

void vemAll::fillMatrices(const std::string& matrixText) {
  VVdouble exchangeabilities;
  readDatMatrixFromString(matrixText, exchangeabilities, _freq);
  const VVdouble q = fromWagSandFreqToQ(exchangeabilities, _freq);
  q2pt decomposition;
  decomposition.fillFromRateMatrix(_freq, q);
  _leftEigen = decomposition.getLeftEigen();
  _rightEigen = decomposition.getRightEigen();
  _eigenValues = decomposition.getEigenValues();
  std::uint64_t hash = parameterHash::combine(parameterHash::start("vemAll"), _err);
  // Each list is preceded by its size, so that values cannot shift from one list to the next and
  // still give the same hash input.
  for (const Vdouble* values : {&_eigenValues, &_freq}) {
    hash = parameterHash::combine(hash, static_cast<std::uint64_t>(values->size()));
    for (const double x : *values) hash = parameterHash::combine(hash, x);
  }
  for (const VVdouble* matrix : {&_leftEigen, &_rightEigen}) {
    hash = parameterHash::combine(hash, static_cast<std::uint64_t>(matrix->size()));
    for (const Vdouble& row : *matrix) {
      hash = parameterHash::combine(hash, static_cast<std::uint64_t>(row.size()));
      for (const double x : row) hash = parameterHash::combine(hash, x);
    }
  }
  _identity = parameterHash::finish(hash);
}

double vemAll::Pij_t(int i, int j, double t) const {
  if (t < 0) {
    std::ostringstream details;
    details << "negative length in routine Pij_t " << '\n' << " t = " << t << '\n';
    errorMsg::reportErrorAfter(details.str(), "negative length in routine Pij_t");
  }
  return eigenPij::clampProbability(eigenPij::sum(_leftEigen, _rightEigen, _eigenValues, i, j, t, 0), _err);
}

void vemAll::fillPij_t(double t, double* out) const {
  // The indices do not matter, since Pij_t tests t before using them.
  if (t < 0) Pij_t(0, 0, t);  // the message and stop of a negative length
  eigenPij::fillProbabilities(_leftEigen, _rightEigen, _eigenValues, t, _err, out);
}

double vemAll::dPij_dt(int i, int j, double t) const {
  // The trailing 1 asks for the first derivative; no clamp applies, since a derivative may be
  // negative or exceed 1.
  return eigenPij::sum(_leftEigen, _rightEigen, _eigenValues, i, j, t, 1);
}

double vemAll::d2Pij_dt2(int i, int j, double t) const {
  return eigenPij::sum(_leftEigen, _rightEigen, _eigenValues, i, j, t, 2);
}
