/*
 * Supplies the default behaviour of an accelerator, built on the virtual Pij_t and dPij_dt, so
 * that a subclass providing just the single entries still answers whole matrices and cell lists
 * with matching values.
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
    for (int j = i; j < n; ++j) out[i * n + j] = Pij_t(i, j, t);
  }
}

std::unique_ptr<pijCells> pijAccelerator::cellsOf(std::vector<int> cells) const {
  return std::make_unique<pijCells>(*this, std::move(cells));
}

pijCells::pijCells(const pijAccelerator& accelerator, std::vector<int> cells)
    : _accelerator(accelerator), _cells(std::move(cells)) {}

void pijCells::values(double t, double* p) {
  const std::size_t n = static_cast<std::size_t>(_accelerator.alphabetSize());
  // The size is the same at each call, so the storage is allocated at the first one and reused.
  _matrix.resize(n * n);
  _accelerator.fillPij_t(t, _matrix.data());
  for (std::size_t c = 0; c < _cells.size(); ++c) p[c] = _matrix[static_cast<std::size_t>(_cells[c])];
}

void pijCells::derivatives(double t, double* dp) {
  const int n = _accelerator.alphabetSize();
  // With n = 4, cell 7 is entry (1, 3): 7 / 4 = 1 and 7 % 4 = 3.
  for (std::size_t c = 0; c < _cells.size(); ++c) dp[c] = _accelerator.dPij_dt(_cells[c] / n, _cells[c] % n, t);
}
