/*
 * Gives models that have no faster way a table fill through virtual Pij_t.
 */
#include "models/replacementModel.h"

replacementModel::~replacementModel() = default;

void replacementModel::fillPij_t(double t, double* out) const {
  const int n = alphabetSize();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) out[i * n + j] = Pij_t(i, j, t);
  }
}
