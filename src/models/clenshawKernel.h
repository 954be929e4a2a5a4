#ifndef VANTREL_MODELS_CLENSHAWKERNEL_H
#define VANTREL_MODELS_CLENSHAWKERNEL_H

#include <cstddef>

// Many truncated Chebyshev sums evaluated at one point side by side, one per
// cell (for chebyshevAccelerator, one per matrix entry).
//
// The coefficients are laid out order by order: coefficient l of cell c at
// byOrder[l * cells + c], with cells a multiple of laneBlock (padding cells
// hold zeros). For every cell, from d = dd = 0, Clenshaw's recurrence
//   d <- (y2 * d - dd) + c_k,  dd <- the old d,   k = m, m-1, .., 1,
// with y2 = 2 y, and then
//   out[c] = (y * d - dd) + 0.5 * c_0,
// which is sum_{l=0..m} c_l T_l(y) - c_0 / 2. Each cell's operations are
// exactly these, in this order, whatever the path: the lanes of a vector
// hold different cells and nothing is reassociated or fused, so every path
// gives the bits of the plain scalar loop.
//
// The paths keep blocks of cells in registers through all m steps, two
// orders per round: 12 cells per block on the x86-64 baseline (SSE2), 24
// with AVX2 and 48 with AVX-512 (four-lane vectors in its 32 registers).
// The widest path the processor has is chosen on first use.
namespace clenshawKernel {

constexpr std::size_t laneBlock = 8;

inline std::size_t paddedCells(std::size_t cells) { return (cells + laneBlock - 1) / laneBlock * laneBlock; }

enum class path { scalar, baseline, avx2, avx512 };

// Whether this processor can run path p (scalar and baseline always).
bool available(path p);
// The path evaluate() uses: the widest available.
path chosen();

// out[0 .. cells-1] as above through path p (which must be available), or
// through the chosen path. cells must be a multiple of laneBlock; m >= 0.
// Returns whether some out[c] is above 1 or not above 0 (a NaN is neither),
// padding cells included: for sums of probabilities, whether one needs
// another look (padding cells of coefficients (1, 0, .., 0) give 0.5).
bool evaluate(path p, const double* byOrder, std::size_t cells, int m, double y, double* out);
bool evaluate(const double* byOrder, std::size_t cells, int m, double y, double* out);

}  // namespace clenshawKernel

#endif
