/*
 * Supplies the default table fills, one virtual Pij_t call per entry, for accelerators that do not
 * override them.
 */
#include "models/pijAccelerator.h"

pijAccelerator::~pijAccelerator() = default;

void pijAccelerator::fillPij_t(double t, double* out) const {
  const int n = alphabetSize();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) out[i * n + j] = Pij_t(i, j, t);
  }
}

void pijAccelerator::fillUpperPij_t(double t, double* out) const {
  const int n = alphabetSize();
  for (int i = 0; i < n; ++i) {
    // With n = 4, row 1 starts at out[5]; out[4] is not written.
    for (int j = i; j < n; ++j) out[i * n + j] = Pij_t(i, j, t);
  }
}
